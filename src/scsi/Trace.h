// The trace (--trace): one line per request the manager served, formatted from its record.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "aspi/Aspi.h"

// The request's line: its kind and, for an execute request, the command's name (from the command
// table), adapter, target, CDB, CDB length and transfer length; then the final status, for an
// execute request the host adapter and target statuses, and the sense area on failure.
std::string TraceLine(const aspi::RequestRecord& record);

// Writes TraceLine of every request to `sink` for the life of the scope.
class TraceScope {
 public:
  explicit TraceScope(std::function<void(const std::string&)> sink);

 private:
  aspi::ObserverScope observer_;
};
