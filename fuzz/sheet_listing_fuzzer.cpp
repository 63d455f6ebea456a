// One form file's bytes through the spreadsheet run: code page detection and decoding, the line and
// list loops on the worksheet, the heading repetition at every page break. The workbook is to be
// saved into a folder that does not exist, so every run that gets that far ends by the failed save
// (error 1004) and nothing is written. A run ends by an error, never by a crash, a sanitizer report
// or a hang.
#include "fuzz/fuzz_support.h"
#include "sheet/make_excel_list.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& scratch = zelnor::fuzz::scratchFolder();
    static const auto form = scratch / "Form.frm";
    static const auto workbook = scratch / "no such folder" / "Form.xls";
    zelnor::fuzz::writeFileOrDie(form, data, size);

    zelnor::fuzz::SilentFeedback feedback;
    zelnor::sheet::ExcelListInputs inputs;
    inputs.formFile = form.string();
    inputs.workbookFile = workbook.string();
    // The input's length picks the tick boxes, so that both states of each are explored.
    inputs.wrapText = (size & 1) != 0;
    inputs.headingBold = (size & 2) != 0;
    inputs.portrait = (size & 4) != 0;
    const auto result = zelnor::sheet::MakeExcelList(inputs, feedback);
    ZELNOR_FUZZ_CHECK(!result.finished && result.error.has_value(),
                      "a run that cannot save ends by an error");
    return 0;
}
