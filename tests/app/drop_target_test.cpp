// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's drop target driven as OLE drives it (drop_data.h): what
// each kind of drag is offered, what a drop enqueues, and the target's life.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/resource_ids.h"
#include "tests/app/drop_data.h"
#include "tests/app/window_fixture.h"
#include "tests/support/avi_builder.h"
#include "tests/support/temp_folder.h"

namespace {

using ke_test::DragAndDrop;
using ke_test::kAnyEffect;
using ke_test::t_Effects;
using ke_test::t_TestData;
using ke_test::t_Window;

// Drives the window's drop target through drags and checks the effects it reports, the description
// it leaves in the data object, and the tasks the engine then holds. The fixture gives each test
// its own folder, clips and window with two ticked presets, so one accepted file makes two tasks.
// The target decides on enter and keeps to that for over and drop. The last tests turn to its COM
// identity and its registration. Message texts are compared only in English, which an unset
// KE_EXPECT_LANGUAGE also means.
bool English() {
  const char* language = std::getenv("KE_EXPECT_LANGUAGE");
  return language == nullptr || std::string(language) == "en";
}

// Members are built top to bottom and destroyed in reverse, so `target` can refer into `w`, and
// the window is gone before the folder is.
class DropTarget : public ::testing::Test {
 protected:
  DropTarget() {
    good = folder / L"good.avi";
    ke_test::WriteFile(good, ke_test::MakeAvi({}));
    // Only the compression differs from the accepted clip, so a refusal of this .avi cannot come
    // from its name.
    ke_test::t_AviShape foreign;
    foreign.compression = "XVID";
    other = folder / L"other.avi";
    ke_test::WriteFile(other, ke_test::MakeAvi(foreign));
    text = folder / L"notes.txt";
    ke_test::WriteFile(text, "not a clip");
  }
  size_t Tasks() const { return w.app.engine.Tasks().size(); }
  int Rows() const { return static_cast<int>(SendMessageW(w.Item(IDC_LIST), LVM_GETITEMCOUNT, 0, 0)); }

  ke_test::t_TempFolder folder;
  std::wstring good, other, text;
  t_Window w{ke_test::QuickPresets(2, true)};
  IDropTarget& target = *w.app.drop_target;
};

TEST_F(DropTarget, EachKindOfDragIsDecidedAsItEntersAndTheSameEffectIsReportedThroughout) {
  ke_test::MakeFolder(folder / L"clips");
  struct t_Case {
    const char* what;
    std::vector<std::wstring> paths;
    bool files;
    bool accept;
    const wchar_t* message;
  };
  // A single file is judged by its name or content, while several paths are accepted on enter even
  // when, as with `text` and `other` here, each alone would be refused.
  const t_Case cases[] = {
      {"supported AVI", {good}, true, true, L"add to queue"},
      {"AVI with other video", {other}, true, false, L"Format is not supported"},
      {"script, never opened", {folder / L"x.avs"}, true, true, L"add to queue"},
      {"text file", {text}, true, false, L"Format is not supported"},
      {"folder", {folder / L"clips"}, true, true, L"add to queue"},
      {"several files", {text, other}, true, true, L"add to queue"},
      {"text, not files", {}, false, false, L"Format is not supported"},
  };
  for (const t_Case& c : cases) {
    t_TestData data(c.paths, c.files);
    const t_Effects effects = DragAndDrop(target, data, false);
    const DWORD wanted = c.accept ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    EXPECT_EQ(effects.enter, wanted) << c.what;
    EXPECT_EQ(effects.over, wanted) << c.what;
    // Read after the leave: the list taken on enter is still there, for refused drags too, and is
    // empty when the data holds no files.
    EXPECT_EQ(w.app.drop_target->paths, c.paths) << c.what;
    // One description for the whole drag: a second from DragOver would make this 2. The fields
    // read below hold only their defaults until SetData has run, hence the ASSERT.
    ASSERT_EQ(data.descriptions, 1) << c.what;
    // The size of a DROPDESCRIPTION: a 4-byte type and two texts of MAX_PATH (260) wide
    // characters, 4 + 2 * 260 * 2 = 1044.
    EXPECT_EQ(data.description_size, 1044u) << c.what;
    EXPECT_EQ(data.image, c.accept ? static_cast<DWORD>(DROPIMAGE_COPY) : static_cast<DWORD>(DROPIMAGE_NONE))
        << c.what;
    if (English()) {
      EXPECT_EQ(data.message, c.message) << c.what;
    }
    EXPECT_EQ(data.insert, L"") << c.what;
  }
  EXPECT_EQ(Tasks(), 0u);  // nothing was dropped
}

TEST_F(DropTarget, AnAcceptedDropEnqueuesAndARefusedOneDoesNothing) {
  // DragAndDrop calls Drop even after a refused enter, so the target itself has to turn it down.
  t_TestData refused({other});
  t_Effects effects = DragAndDrop(target, refused);
  EXPECT_EQ(effects.drop, static_cast<DWORD>(DROPEFFECT_NONE));
  EXPECT_EQ(Tasks(), 0u);

  t_TestData accepted({good});
  effects = DragAndDrop(target, accepted);
  EXPECT_EQ(effects.drop, static_cast<DWORD>(DROPEFFECT_COPY));
  ASSERT_EQ(Tasks(), 2u);  // one per ticked preset
  EXPECT_EQ(w.app.engine.Tasks()[0].source_path, good);
  EXPECT_EQ(Rows(), 2);
}

TEST_F(DropTarget, AFolderOrSeveralPathsAreExpandedOnTheDrop) {
  const std::wstring clips = folder / L"clips";
  ke_test::MakeFolder(clips);
  ke_test::MakeFolder(clips + L"\\deeper");
  ke_test::WriteFile(clips + L"\\a.avi", "anything");  // taken by its name once inside a folder
  ke_test::WriteFile(clips + L"\\deeper\\b.AVS", "script");
  ke_test::WriteFile(clips + L"\\readme.txt", "no");
  // The folder gives a.avi and, one level down, b.AVS; readme.txt and the text file dropped beside
  // the folder are left out.
  t_TestData data({clips, text, good});
  const t_Effects effects = DragAndDrop(target, data);
  EXPECT_EQ(effects.drop, static_cast<DWORD>(DROPEFFECT_COPY));
  // Each source appears once per ticked preset, 3 files * 2 = 6. Both lists are sorted so that the
  // order a folder is walked in does not matter.
  std::vector<std::wstring> sources;
  for (const t_Task& task : w.app.engine.Tasks()) sources.push_back(task.source_path);
  std::sort(sources.begin(), sources.end());
  std::vector<std::wstring> wanted = {clips + L"\\a.avi", clips + L"\\a.avi", clips + L"\\deeper\\b.AVS",
                                      clips + L"\\deeper\\b.AVS", good, good};
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(sources, wanted);
  EXPECT_EQ(Rows(), 6);
}

TEST_F(DropTarget, WithoutATickedPresetEveryDragIsRefused) {
  SendMessageW(w.Item(IDC_FIRST_PRESET), BM_CLICK, 0, 0);
  SendMessageW(w.Item(IDC_FIRST_PRESET + 1), BM_CLICK, 0, 0);
  ASSERT_FALSE(w.app.any_preset_on);
  // A good file, a folder and an empty list all get the preset message, so the missing tick
  // outranks whatever the drag carries.
  for (const std::vector<std::wstring>& paths : {std::vector<std::wstring>{good}, {folder.Path()}, {}}) {
    t_TestData data(paths);
    const t_Effects effects = DragAndDrop(target, data);
    EXPECT_EQ(effects.enter, static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(effects.drop, static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(data.image, static_cast<DWORD>(DROPIMAGE_NONE));
    if (English()) {
      EXPECT_EQ(data.message, L"None of the encoding presets are selected");
    }
  }
  EXPECT_EQ(Tasks(), 0u);
}

TEST_F(DropTarget, LeavingAndEnteringAgainDecidesAnew) {
  t_TestData first({other});
  DragAndDrop(target, first, false);
  EXPECT_FALSE(w.app.drop_target->accept);
  // The same file, now rewritten as supported video, is looked at again.
  ke_test::WriteFile(other, ke_test::MakeAvi({}));
  t_TestData again({other});
  const t_Effects effects = DragAndDrop(target, again);
  EXPECT_EQ(effects.enter, static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_EQ(Tasks(), 2u);
  // And a refused drag after an accepted one drops nothing.
  t_TestData text_data({}, false);
  DragAndDrop(target, text_data);
  EXPECT_EQ(Tasks(), 2u);
}

TEST_F(DropTarget, AFileThatVanishesBeforeTheDropBecomesATaskThatSaysItIsGone) {
  t_TestData data({good});
  POINTL point = {1, 1};
  // In and out: the allowed effects go in and the target's choice comes back, so it is set afresh
  // before Drop.
  DWORD effect = kAnyEffect;
  target.DragEnter(&data, MK_LBUTTON, point, &effect);
  ASSERT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  ASSERT_TRUE(DeleteFileW(good.c_str()));
  effect = kAnyEffect;
  target.Drop(&data, 0, point, &effect);
  ASSERT_EQ(Tasks(), 2u);
  // As with a missing file named on the command line: the task fails with
  // its reason when its turn comes, and the queue goes on.
  for (int i = 0; i < 12 && w.app.engine.HasWork(); ++i) w.app.Tick();
  for (const t_Task& task : w.app.engine.Tasks()) {
    EXPECT_EQ(task.state, t_TaskState::Error);
    EXPECT_FALSE(ErrorText(task).empty());
  }
}

TEST_F(DropTarget, IsARegisteredCOMTargetThatItsReferenceCountNeverDeletes) {
  IUnknown* unknown = nullptr;
  ASSERT_EQ(target.QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown, static_cast<IUnknown*>(&target));
  IDropTarget* same = nullptr;
  ASSERT_EQ(target.QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&same)), S_OK);
  // Starts as a non-null value, so the null check below proves that the refused query cleared it.
  void* other_interface = reinterpret_cast<void*>(1);
  EXPECT_EQ(target.QueryInterface(IID_IDataObject, &other_interface), E_NOINTERFACE);
  EXPECT_EQ(other_interface, nullptr);
  const ULONG held = target.AddRef();
  EXPECT_EQ(target.Release(), held - 1);
  // Down to nothing and below: the object stays, its owner deletes it.
  for (ULONG i = 0; i < held + 2; ++i) target.Release();
  // Takes as many references as the loop above gave up; the drag after it shows that the object
  // still works.
  for (ULONG i = 0; i < held + 2; ++i) target.AddRef();
  t_TestData data({good});
  DragAndDrop(target, data, false);
  EXPECT_TRUE(w.app.drop_target->accept);
  // The window is registered: registering it again is refused.
  EXPECT_EQ(RegisterDragDrop(w.dialog, &target), DRAGDROP_E_ALREADYREGISTERED);
}

// The window gives its registration up as it is destroyed: by the time the
// last message reaches it, the system no longer names it a drop target.
WNDPROC g_dialog_procedure = nullptr;
// Starts true so that the test fails if WM_NCDESTROY never arrives.
bool g_target_at_the_end = true;
// Looks before passing the message on, so it sees what the messages before WM_NCDESTROY have left
// behind.
LRESULT CALLBACK WatchTheEnd(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCDESTROY) g_target_at_the_end = GetPropW(window, L"OleDropTargetInterface") != nullptr;
  return CallWindowProcW(g_dialog_procedure, window, message, wparam, lparam);
}

TEST(DropTargetLife, TheWindowRevokesItsTargetWhenDestroyed) {
  t_Window w{ke_test::QuickPresets(1, true)};
  ASSERT_NE(GetPropW(w.dialog, L"OleDropTargetInterface"), nullptr);  // what the system marks a target with
  g_dialog_procedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(w.dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchTheEnd)));
  DestroyWindow(w.dialog);
  EXPECT_FALSE(g_target_at_the_end);
}

}  // namespace
