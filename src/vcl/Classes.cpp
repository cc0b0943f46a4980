#include "vcl/Classes.h"

namespace vcl {

void TStrings::IndexError(int index) {
  throw EStringListError(base::Format("List index out of bounds (%d)", {index}));
}

}  // namespace vcl
