#include "analysis/results_reader_file.h"

#include <algorithm>
#include <cstring>

#include "analysis/results_text.h"
#include "platform/files.h"

namespace zel {

namespace {

constexpr std::size_t BUFFER_BYTES = 64 * 1024;
constexpr char CTRL_Z = '\x1A';

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool all_digits(std::string_view t) { return !t.empty() && std::all_of(t.begin(), t.end(), is_digit); }

// "*battery_test 1 T" and nothing more: the start record as the writer
// leaves it.
bool whole_start_record(const ResultsLine& line) {
  if (!line.ended || line.cut) return false;
  std::string_view rest = line.text;
  std::string_view parts[3];
  for (std::string_view& part : parts) {
    part = first_word(rest);
    if (part.empty()) return false;
    rest = rest.substr(static_cast<std::size_t>(part.data() + part.size() - rest.data()));
  }
  if (!first_word(rest).empty() || !all_digits(parts[1]) || !all_digits(parts[2])) return false;
  if (parts[1].find_first_not_of('0') != parts[1].size() - 1 || parts[1].back() != '1') return false;
  // The time as the record's 32 bits hold it.
  std::string_view t = parts[2].substr(std::min(parts[2].find_first_not_of('0'), parts[2].size()));
  return t.size() < 10 || (t.size() == 10 && t <= "4294967295");
}

// The first word of a reading line: a number.
bool starts_with_number(std::string_view word) {
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) word.remove_prefix(1);
  return !word.empty() && is_digit(word[0]);
}

}  // namespace

TestStartFinder::Verdict TestStartFinder::feed(const ResultsLine& line) {
  const bool continuation = continued_;
  continued_ = !line.ended;
  // The title and the empty line after it are not read.
  if (pieces_ < 2) {
    ++pieces_;
    return Verdict::Header;
  }
  // The rest of a long header line is header too.
  if (continuation) return Verdict::Header;
  std::string_view word = first_word(line.text);
  if (word.empty()) return Verdict::Header;
  if (word == "*battery_test") return whole_start_record(line) ? Verdict::Start : Verdict::Broken;
  if (word == "*battery_profile") {
    profile_copy_ = !profile_copy_;
    return Verdict::Header;
  }
  if (profile_copy_) return Verdict::Header;
  // Record lines before the start are passed over, as ever; a reading
  // there means the start record was lost on the way.
  return starts_with_number(word) ? Verdict::Broken : Verdict::Header;
}

ResultsReaderFile::ResultsReaderFile() : buf_(BUFFER_BYTES) {}

bool ResultsReaderFile::open(const std::string& name) {
  close();
  std::string resolved = resolve_existing(name);
  if (!file_exists(resolved)) return false;
  in_.open(resolved, std::ios::in | std::ios::binary);
  if (!in_.is_open()) return false;
  path_ = resolved;
  rewind();
  return true;
}

void ResultsReaderFile::close() {
  if (in_.is_open()) in_.close();
  in_.clear();
  pos_ = end_ = known_line_end_ = 0;
  eof_ = false;
}

void ResultsReaderFile::rewind() {
  in_.clear();
  in_.seekg(0);
  pos_ = end_ = known_line_end_ = 0;
  eof_ = !in_.good();
}

void ResultsReaderFile::fill(std::size_t wanted) {
  while (!eof_ && end_ - pos_ < wanted) {
    if (pos_ > 0 && end_ == buf_.size()) {
      std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
      known_line_end_ = known_line_end_ >= pos_ ? known_line_end_ - pos_ : 0;
      end_ -= pos_;
      pos_ = 0;
    }
    in_.read(buf_.data() + end_, static_cast<std::streamsize>(buf_.size() - end_));
    std::streamsize got = in_.gcount();
    if (got <= 0) {
      eof_ = true;
      break;
    }
    end_ += static_cast<std::size_t>(got);
  }
}

// Whether the line that goes on at `from` ends before the end of the file.
// A line longer than the buffer is taken to end: it is not a reading line.
bool ResultsReaderFile::line_end_ahead(std::size_t from) {
  if (known_line_end_ >= from && known_line_end_ < end_ && buf_[known_line_end_] == '\n')
    return true;
  for (;;) {
    const void* nl = std::memchr(buf_.data() + from, '\n', end_ - from);
    if (nl) {
      known_line_end_ = static_cast<std::size_t>(static_cast<const char*>(nl) - buf_.data());
      return true;
    }
    if (eof_) return false;
    if (pos_ == 0 && end_ == buf_.size()) return true;
    std::size_t searched = end_ - pos_;
    std::size_t offset = from - pos_;
    fill(searched + 1);
    from = pos_ + std::max(offset, searched);
    if (from > end_) from = end_;
  }
}

bool ResultsReaderFile::next(ResultsLine& line, std::size_t max_chars) {
  if (max_chars == 0) max_chars = 1;
  // Room for a whole piece and a CR LF after it. (A closed file has an
  // empty buffer.)
  if (end_ - pos_ < max_chars + 2) {
    if (!in_.is_open()) return false;
    fill(max_chars + 2);
  }
  std::size_t avail = end_ - pos_;
  if (avail == 0) return false;
  const char* s = buf_.data() + pos_;
  if (eof_ && avail == 1 && s[0] == CTRL_Z) {
    pos_ = end_;
    return false;
  }
  std::size_t len = 0, consumed = 0;
  bool ended = false;
  std::size_t look = avail < max_chars ? avail : max_chars;
  if (const void* nl = std::memchr(s, '\n', look)) {
    len = static_cast<std::size_t>(static_cast<const char*>(nl) - s);
    consumed = len + 1;
    ended = true;
  } else if (avail > max_chars) {
    len = max_chars;
    if (s[max_chars] == '\n') {
      consumed = max_chars + 1;
      ended = true;
    } else if (s[max_chars] == '\r' && avail > max_chars + 1 && s[max_chars + 1] == '\n') {
      consumed = max_chars + 2;
      ended = true;
    } else {
      consumed = max_chars;
      if (!line_end_ahead(pos_ + max_chars)) {
        pos_ = end_;  // torn at the end of the file
        return false;
      }
      s = buf_.data() + pos_;
    }
  } else {
    // The rest of the file holds no line end: a torn last line.
    pos_ = end_;
    return false;
  }
  if (ended && len > 0 && s[len - 1] == '\r') --len;
  bool cut = false;
  if (const void* nul = std::memchr(s, '\0', len)) {
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(nul) - s);
    cut = std::any_of(s + at, s + len, [](char c) { return c != '\0'; });
    len = at;
  }
  line.text = std::string_view(s, len);
  line.ended = ended;
  line.cut = cut;
  pos_ += consumed;
  return true;
}

bool ResultsReaderFile::skip_to_test_start(const std::function<void(std::string_view)>& each) {
  rewind();
  TestStartFinder finder;
  ResultsLine line;
  while (next(line)) {
    if (each) each(line.text);
    switch (finder.feed(line)) {
      case TestStartFinder::Verdict::Header: break;
      case TestStartFinder::Verdict::Start: return true;
      case TestStartFinder::Verdict::Broken: return false;
    }
  }
  return false;
}

}  // namespace zel
