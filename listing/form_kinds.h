#pragma once
// The kinds of file a folder walk lists: form files (.frm) by their name, and user controls (.ctl),
// property pages (.pag) and user documents (.dob) by their name and content, since most files
// named .ctl are data-load control files of another format altogether.
#include <optional>
#include <string>
#include <string_view>

namespace zelnor::listing {

enum FormKind : unsigned {
    kFormKind = 1u << 0,         // .frm
    kUserControlKind = 1u << 1,  // .ctl
    kPropertyPageKind = 1u << 2, // .pag
    kUserDocumentKind = 1u << 3, // .dob
};

struct FormKinds {
    unsigned kinds = kFormKind;
    bool holds(FormKind kind) const noexcept { return (kinds & kind) != 0; }
    bool operator==(const FormKinds&) const = default;
};

// The kinds a list such as "frm,ctl" names (extensions without the dot, lower-case, comma
// separated); nothing when it names something else or is empty.
std::optional<FormKinds> formKindsNamed(std::string_view list);
// The list back, in the order above ("frm,ctl").
std::string formKindsList(FormKinds kinds);

// The kind a file name's extension names, letters' case ignored; nothing for any other name.
std::optional<FormKind> formKindOfName(std::string_view name);

// Whether a file beginning with `firstBytes` holds a form description: a first line "VERSION ...",
// then, before any other block, "Begin VB.UserControl", "VB.PropertyPage", "VB.UserDocument",
// "VB.Form" or "VB.MDIForm" (letters' case ignored, as the designer's reader ignores it).
bool holdsFormDescription(std::string_view firstBytes);

// Whether the regular file at `path` holds a form description, judged on its first bytes; false
// when it cannot be opened or read, or is no regular file (never waiting on a FIFO).
bool isFormDescriptionFile(const std::string& path);

} // namespace zelnor::listing
