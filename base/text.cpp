#include "base/text.h"

namespace zelnor::base::text::detail {

void throwInvalidArgument() {
    throw RunError(ErrorNumber::InvalidProcedureCall);
}

} // namespace zelnor::base::text::detail
