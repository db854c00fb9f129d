// How a print job ended, as the printer output reports it: the codes its
// status texts are kept under (output/printer_status.h has the texts).
#pragma once

namespace zel {

enum class PrinterStatus : int {
  NoStatus = -1,
  Normal = 0,
  InsufficientMemory = 16,
  FileWriteError = 17,
  FileOpenError = 18,
  NoPaper = 19,
  PrinterIoError = 20,
  PrinterOffline = 21,
  UserAborted = 22,
};

}  // namespace zel
