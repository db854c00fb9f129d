// The device or file a report goes to, as the user typed it: "con" (the
// console), "lpt1", "lpt2", "prn" (the parallel printers), "com1".."com4"
// (the serial devices), "nul", or a file name. Printers and serial devices
// get CR LF line ends; a file gets the platform's.
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace zel {

// nullptr when it cannot be opened, or when it is the file being read
// (`reading`, may be empty): writing would truncate it.
std::unique_ptr<std::ostream> open_report_device(const std::string& name,
                                                 const std::string& reading = {});

bool is_console_device(const std::string& name);

}  // namespace zel
