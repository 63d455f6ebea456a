#pragma once
// Where the text listing's scanners put the control records they form.
#include "listing/record_formats.h"

#include <cstddef>
#include <string_view>

namespace zelnor::listing {

// Which step of the scan formed a record.
enum class RecordOrigin {
    BlockStart, // the pending record, written at the next block start or after the last file
    BlockEnd,   // the pending record, written at a line holding " END "
    Column,     // a column of a list control (ListColumns)
};

// Where records go, one at a time, in the order of the scan.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    virtual void writeRecord(std::string_view record, RecordOrigin origin) = 0;
    // A sink that writes the records' fields rather than their tilde text says so; the scanners then
    // hand it each record's fields instead of calling writeRecord, where they would have called it,
    // with the `record` and `origin` that call would have had.
    virtual bool wantsFields() const noexcept { return false; }
    virtual void writeFields(const RecordFields& /*fields*/, std::string_view /*record*/,
                             RecordOrigin /*origin*/) {}
    // Records formed before (each followed by CR LF, which no record holds), as writeRecord would
    // take them one by one as columns; for a sink that wants fields, records already in its format.
    virtual void writeRecords(std::string_view records) {
        for (std::size_t at = 0; at < records.size();) {
            const std::size_t end = records.find('\n', at);
            writeRecord(records.substr(at, end - 1 - at), RecordOrigin::Column);
            at = end + 1;
        }
    }
};

} // namespace zelnor::listing
