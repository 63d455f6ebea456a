/*
 * Runs CountFiles over real folder trees and checks the returned count, the paths and index left
 * in the TextListState, and the messages caught by RecordingFeedback. Found paths fill FileList
 * from slot 1, with an empty text before and after them, so a helper cuts off both ends before
 * paths are compared. Later tests change the tree in the middle of a walk through a hook, and fill
 * the list up to its limit of 32767 files.
 */
#include "listing/count_files.h"
#include "listing/directory_listing.h"
#include "listing/file_names.h"
#include "tests/support/recording_feedback.h"
#include "tests/support/temporary_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace zelnor::listing;
using zelnor::test::RecordingFeedback;
using zelnor::test::TemporaryFolder;

namespace {
// Directory listings come in no fixed order, so paths are compared sorted. The list is taken by
// value, which leaves the caller's order intact for the depth-first check.
std::vector<std::string> sorted(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}
// The paths of slots 1..n.
std::vector<std::string> foundPaths(const TextListState& state) {
    // Needs a list that holds both empty end slots; with fewer than two elements the range would
    // be invalid.
    return {state.FileList.begin() + 1, state.FileList.end() - 1};
}
} // namespace

TEST(CountFiles, FindsFormFilesByTheirEndingInAnyLetterCase) {
    TemporaryFolder folder;
    for (const char* name :
         {"Main.frm", "Other.FRM", "mixed.FrM", ".frm", "Main.frm.bak", "Main.frmx", "frm", "notes.txt"})
        folder.write(name, "");
    // A folder whose name has the ending must not be counted as a file.
    std::filesystem::create_directory(folder.path() / "Old.frm");
    TextListState state;
    RecordingFeedback feedback;
    const std::string root = folder.path().string();
    EXPECT_EQ(CountFiles(root, 0, state, feedback), 4);
    const std::string prefix = root + kFolderSeparator;
    // Byte order puts "." before capitals and capitals before small letters, hence "mixed.FrM"
    // last.
    EXPECT_EQ(sorted(foundPaths(state)),
              (std::vector<std::string>{prefix + ".frm", prefix + "Main.frm", prefix + "Other.FRM",
                                        prefix + "mixed.FrM"}));
    // Four paths, the unused slot 0 and the empty slot after the last path make 6.
    EXPECT_EQ(state.FileList.size(), 6u);
    EXPECT_EQ(state.FileList.back(), "");
    EXPECT_EQ(state.FileList.front(), "");
    EXPECT_EQ(state.FileIndex, 4);
    EXPECT_TRUE(feedback.messages.empty());
}

TEST(CountFiles, WalksSubfoldersDepthFirstOnlyWhenRecursiveIsMinusOne) {
    TemporaryFolder folder;
    folder.write("Sub/Main.frm", "");
    folder.write("Sub/Deeper/Inner.frm", "");
    // The folder's own name does not count, but the walk still enters it and finds the file
    // inside.
    folder.write("Old.frm/Kept.frm", "");
    folder.write("Top.frm", "");
    const std::string typed = folder.path().string() + kFolderSeparator; // a final separator is not doubled
    TextListState state;
    RecordingFeedback feedback;
    EXPECT_EQ(CountFiles(typed, -1, state, feedback), 4);
    const auto paths = foundPaths(state);
    EXPECT_EQ(sorted(paths),
              (std::vector<std::string>{typed + "Old.frm/Kept.frm", typed + "Sub/Deeper/Inner.frm",
                                        typed + "Sub/Main.frm", typed + "Top.frm"}));
    // Depth first: a subfolder's files directly follow one another.
    const auto main = std::find(paths.begin(), paths.end(), typed + "Sub/Main.frm");
    const auto inner = std::find(paths.begin(), paths.end(), typed + "Sub/Deeper/Inner.frm");
    // Whether a folder's own files or its subfolders come first is left open, so only the distance
    // is checked. A walk level by level could put "Old.frm/Kept.frm" between the two.
    EXPECT_EQ(std::abs(std::distance(main, inner)), 1);

    TextListState flat;
    EXPECT_EQ(CountFiles(typed, 0, flat, feedback), 1);
    EXPECT_EQ(CountFiles(typed, 1, flat, feedback), 1) << "only -1 means recursive";
}

TEST(CountFiles, AMissingFolderIsEmptyAndALinkLoopEnds) {
    TemporaryFolder folder;
    TextListState state;
    RecordingFeedback feedback;
    EXPECT_EQ(CountFiles(folder / "missing", -1, state, feedback), 0);
    EXPECT_TRUE(state.FolderMissing);
    TextListState ofAFile;
    // A path that leads to a file is treated like a missing folder: count 0, the flag set and no
    // message.
    EXPECT_EQ(CountFiles(folder.write("file.txt", ""), -1, ofAFile, feedback), 0);
    EXPECT_TRUE(ofAFile.FolderMissing);
    EXPECT_TRUE(feedback.messages.empty());
    TextListState ofAnEmptyFolder;
    std::filesystem::create_directory(folder.path() / "empty");
    EXPECT_EQ(CountFiles(folder / "empty", -1, ofAnEmptyFolder, feedback), 0);
    // The count is 0 here too, so only the flag tells an empty folder from a missing one.
    EXPECT_FALSE(ofAnEmptyFolder.FolderMissing);

    folder.write("a/Form.frm", "");
    // The link leads back to the folder that holds it, so a walk that followed it would meet
    // Form.frm again and again.
    std::filesystem::create_directory_symlink(folder.path() / "a", folder.path() / "a" / "loop");
    std::filesystem::create_symlink(folder.path() / "a" / "Form.frm", folder.path() / "Linked.frm");
    TextListState walked;
    EXPECT_EQ(CountFiles(folder.path().string(), -1, walked, feedback), 2)
        << "file links count, folder links are not entered";
}

// A subfolder that goes away, or turns into a file or a link, between its parent's listing and the
// walk's coming to it: the forms it held are missed, which is told as for a folder that cannot be
// read, except for a link, which the walk would not have entered anyway.
TEST(CountFiles, ASubfolderGoneBeforeTheWalkEntersItIsReported) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        void (*change)(const fs::path& sub);
        bool reported;
    };
    const Case cases[] = {
        {"renamed", [](const fs::path& sub) { fs::rename(sub, sub.parent_path() / "Moved"); }, true},
        {"removed", [](const fs::path& sub) { fs::remove_all(sub); }, true},
        {"a file now",
         [](const fs::path& sub) {
             fs::remove_all(sub);
             std::ofstream(sub.string()) << "";
         },
         true},
        {"a link now",
         [](const fs::path& sub) {
             // The link's target is relative to its own parent, so it leads to the renamed folder
             // with Inner.frm still inside. A count of 1 therefore proves that the link was not
             // entered.
             fs::rename(sub, sub.parent_path() / "Moved");
             fs::create_directory_symlink("Moved", sub);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        folder.write("Top.frm", "");
        folder.write("Sub/Inner.frm", "");
        const fs::path sub = folder.path() / "Sub";
        // The hook gets the folder path with its final separator. The comparison limits the change
        // to "Sub", after the parent has been listed but before "Sub" itself is read.
        setBeforeEnteringForTests([&](const std::string& folderPath) {
            if (folderPath == sub.string() + kFolderSeparator)
                c.change(sub);
        });
        TextListState state;
        RecordingFeedback feedback;
        const auto count = CountFiles(folder.path().string(), -1, state, feedback);
        // The hook holds references to locals of this round and is stored outside them, so it must
        // be cleared before they go out of scope.
        setBeforeEnteringForTests({});
        // Only Top.frm is counted; Inner.frm is missed in every case, reported or not.
        EXPECT_EQ(count, 1);
        EXPECT_EQ(feedback.messages,
                  c.reported ? std::vector<std::string>{"Error 76: Path not found In ListFiles (" +
                                                        sub.string() + ")"}
                             : std::vector<std::string>{});
    }
}

TEST(CountFiles, The32768thFormFileEndsItsFolderWithAMessage) {
    TemporaryFolder folder;
    std::filesystem::create_directory(folder.path() / "full");
    // Exactly as many files as the list can take, so the two in "more" bring the tree to 32769 and
    // force the overflow.
    for (int i = 0; i < 32767; ++i)
        std::ofstream(folder.path() / "full" / ("f" + std::to_string(i) + ".frm"));
    folder.write("more/x.frm", "");
    folder.write("more/y.frm", "");
    TextListState state;
    RecordingFeedback feedback;
    // "full" may be listed before or after "more"; either way one folder hits the limit.
    const auto count = CountFiles(folder.path().string(), -1, state, feedback);
    // Must stop the test on failure, because the first message is read below.
    ASSERT_EQ(feedback.messages.size(), 1u);
    // The message names the folder whose listing it ends, as the walk's other messages do.
    const std::string stopped = count == 2 ? "full" : "more";
    EXPECT_EQ(feedback.messages[0],
              "Error 6: Overflow In ListFiles (" + (folder.path() / stopped).string() + ")");
    // The list is full in either order. With "more" first, its 2 files leave room for 32765 from
    // "full" before the overflow.
    EXPECT_EQ(state.FileIndex, 32767);
    EXPECT_EQ(state.FileList.size(), 32769u);
    // The folder that overflows adds nothing to the returned count, though its paths stay in the
    // list: 32767 if "more" was stopped, 2 if "full" was.
    EXPECT_TRUE(count == 32767 || count == 2) << count;
}
