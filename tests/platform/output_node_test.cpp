// What a named output may be, checked on what the name opened as.
#include "platform/output_node.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/print_job.h"
#include "platform/serial_text_output.h"
#include "support/test_files.h"

namespace zel {
namespace {

class OutputNodeTest : public ::testing::Test {
 protected:
  test::TempFolder folder_;
};

TEST_F(OutputNodeTest, FilesDevicesAndPipesOpenTheRestIsRefused) {
  const std::string fifo = folder_ / "fifo", lonely = folder_ / "lonely", link = folder_ / "null";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(lonely.c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string socket_path = folder_ / "socket";
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  socket_path.copy(addr.sun_path, sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

  struct Case {
    std::string path;
    int error;
    OutputNode node;
  } cases[] = {
      {folder_ / "new.csv", 0, OutputNode::File},
      {"/dev/null", 0, OutputNode::CharDevice},
      {link, 0, OutputNode::CharDevice},  // a link is what it names
      {fifo, 0, OutputNode::Pipe},
      {lonely, ENXIO, OutputNode::File},  // no reader: at once, no waiting for one
      {folder_.path(), EISDIR, OutputNode::File},
      {socket_path, ENXIO, OutputNode::File},
  };
  for (const auto& c : cases) {
    OutputFd out = open_output_node(c.path, O_CREAT | O_TRUNC);
    EXPECT_EQ(out.error, c.error) << c.path;
    EXPECT_EQ(static_cast<bool>(out), c.error == 0) << c.path;
    if (out) {
      EXPECT_EQ(out.node, c.node) << c.path;
      EXPECT_EQ(fcntl(out.get(), F_GETFL) & O_NONBLOCK, 0) << c.path;
    }
  }
  ::close(sock);
  ::close(reader);
}

TEST_F(OutputNodeTest, ADiskIsNeverWrittenTo) {
  const std::string disk = test::empty_disk();
  if (disk.empty()) GTEST_SKIP() << "no empty disk to offer";
  const std::string link = folder_ / "VEREVI.PRN";
  ASSERT_EQ(symlink(disk.c_str(), link.c_str()), 0);
  for (const std::string& path : {disk, link}) {
    OutputFd out = open_output_node(path, O_CREAT | O_TRUNC);
    EXPECT_FALSE(out) << path;
    EXPECT_EQ(out.error, NOT_AN_OUTPUT) << path;
    EXPECT_EQ(output_error_text(out.error), "not a file, a character device or a pipe");
    EXPECT_EQ(open_output(path), nullptr) << path;
    EXPECT_EQ(open_serial_text_output(path), nullptr) << path;
    // The print jobs: refused when opened, not failed while writing.
    for (TargetKind kind : {TargetKind::File, TargetKind::ParallelPort, TargetKind::SerialPort}) {
      auto job = open_print_destination({kind, path, {}});
      EXPECT_EQ(job->status(), PrinterStatus::FileOpenError) << path;
      EXPECT_FALSE(job->write(std::string(100, 'x')));
      EXPECT_EQ(job->finish(), PrinterStatus::FileOpenError) << path;
    }
  }
  EXPECT_EQ(folder_.names(), std::vector<std::string>{"VEREVI.PRN"});
}

}  // namespace
}  // namespace zel
