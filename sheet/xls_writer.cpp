// Excel 97-2003 workbooks: not written yet.
#include "sheet/file_writers.h"

#include "base/run_error.h"

namespace zelnor::sheet {

void writeXls(const Worksheet&, const std::string&) {
    throw base::RunError(base::ErrorNumber::ApplicationDefined, "Excel 97-2003 workbooks cannot be written yet");
}

} // namespace zelnor::sheet
