#include "platform/print_job.h"

#include <cstdlib>
#include <sys/stat.h>

namespace zel {

namespace {

constexpr std::size_t BUFFER_BYTES = 64 * 1024;

bool is_char_device(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Discards the job, as "nul" always has.
class NullDestination final : public PrintDestination {
 public:
  NullDestination(const PrintTarget& t, const DeliveryOptions& o) : PrintDestination(t, o) {}
  ~NullDestination() override { drop(); }

 protected:
  bool deliver(const std::uint8_t*, std::size_t) override { return true; }
  PrinterStatus complete() override { return PrinterStatus::Normal; }
  void abandon() override {}
};

}  // namespace

PrintTarget parallel_printer_target(const std::string& device) {
  if (is_char_device(device)) return {TargetKind::ParallelPort, device, {}};
  const char* queue = std::getenv("PRINTER");
  return {TargetKind::Spooler, {}, queue != nullptr ? queue : ""};
}

bool valid_queue_name(const std::string& queue) {
  if (queue.empty() || queue.size() > 127 || queue.front() == '-') return false;
  for (char c : queue)
    if (c <= ' ' || c >= 127) return false;
  return true;
}

bool PrintDestination::write(std::span<const std::uint8_t> bytes) {
  if (done_ || status_ != PrinterStatus::Normal) return false;
  if (buffer_.size() + bytes.size() > BUFFER_BYTES) {
    if (!flush()) return false;
    if (bytes.size() >= BUFFER_BYTES) return deliver(bytes.data(), bytes.size());
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return true;
}

bool PrintDestination::flush() {
  if (buffer_.empty()) return true;
  const bool ok = deliver(buffer_.data(), buffer_.size());
  buffer_.clear();
  return ok;
}

PrinterStatus PrintDestination::finish() {
  if (done_) return status_;
  if (status_ == PrinterStatus::Normal && flush()) {
    done_ = true;
    fail(complete());
    exit_guard_ = {};
    return status_;
  }
  cancel();
  return status_;
}

void PrintDestination::cancel() {
  if (done_) return;
  done_ = true;
  buffer_.clear();
  abandon();
  exit_guard_ = {};
}

void PrintDestination::guard_exit() {
  exit_guard_ = on_exit_cleanup([this] { cancel(); });
}

std::unique_ptr<PrintDestination> open_print_destination(const PrintTarget& target,
                                                         const DeliveryOptions& options) {
  switch (target.kind) {
    case TargetKind::Null: return std::make_unique<NullDestination>(target, options);
    case TargetKind::ParallelPort:
    case TargetKind::SerialPort: return open_printer_port(target, options);
    case TargetKind::Spooler: return open_print_spooler(target, options);
    case TargetKind::File: break;
  }
  return open_print_file(target, options);
}

}  // namespace zel
