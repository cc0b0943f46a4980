// Line lists: the text lists behind the memos and the drop-down list. A line is a byte string of
// ISO-8859-1 characters; an added empty text is a line of its own.
#pragma once

#include <string>

#include "base/SysUtils.h"

namespace vcl {

// An index outside a list.
class EStringListError : public base::Exception {
 public:
  using base::Exception::Exception;
};

class TStrings {
 public:
  virtual ~TStrings() = default;

  // Appends `line` and returns its index.
  virtual int Add(const std::string& line) = 0;
  virtual void Clear() = 0;
  virtual int Count() const = 0;
  // The line at `index`; throws EStringListError outside 0 to Count() - 1.
  virtual std::string Strings(int index) const = 0;

  std::string operator[](int index) const { return Strings(index); }

 protected:
  // Throws EStringListError("List index out of bounds (<index>)").
  [[noreturn]] static void IndexError(int index);
};

}  // namespace vcl
