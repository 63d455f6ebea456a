#pragma once
#include "base/int16.h"
#include "forms/line_reader.h"
#include "listing/record_sink.h"

#include <string>

namespace zelnor::listing {

// Lists the columns of a control that declared `columnCount` columns, in place of the control
// itself. Reads on from `formFile` (whose next line is the one after the count line) up to and
// including the first line whose upper-cased text holds " END", collecting the headings of
// " COLHEADING(j)" and " TEXT(j)" lines (the later one wins), then writes one record per column
// 1..n into `output`, a column without a heading captioned "None". `ControlCount` ends n - 1 higher
// than at the call, the first column numbered with its value at the call. The text arguments are
// normalised in place by BuildRecord. A negative count is error 5; errors end the run.
//
// For a sink that wants fields, `control` holds the control's own (its line the count's), and each
// column's record takes its number, column, heading and the line of its heading (the count's when it
// has none) in their place.
void ListColumns(base::Int16& ControlCount, std::string& formName, std::string& controlName,
                 std::string& controlIndex, std::string& toolTipText, base::Int16 columnCount,
                 forms::LineReader& formFile, RecordSink& output, const RecordFields* control = nullptr);

} // namespace zelnor::listing
