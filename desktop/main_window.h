// SPDX-License-Identifier: GPL-2.0-or-later
// The main window: the queue on the left, the presets to tick, "Add
// video...", "Pause" and the "After encoding" choice on the right. It shows
// the engine's snapshots (taken at most every 200 ms, woken by the engine's
// news), sends the queue's commands with the questions the Windows window
// asks, takes dropped files and folders, and tells the desktop of the queue
// through its services. It never waits for the engine.
#pragma once
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/engine_thread.h"
#include "desktop/folder_search.h"
#include "desktop/services.h"
#include "desktop/task_model.h"
#include "notify/taskbar_state.h"
#include "queue/commands.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QPushButton;
class QSocketNotifier;
class t_QueueView;

class t_MainWindow final : public QMainWindow {
  Q_OBJECT
 public:
  t_MainWindow(std::vector<t_Preset> presets, std::unique_ptr<t_DesktopServices> services);
  ~t_MainWindow() override;
  // Starts the engine's drive: the queue runs from now on.
  void StartQueue();
  // Stops the engine for good: the running tool ends and its working folder
  // goes. For an end that skips the window's destructor.
  void StopEngine() { engine_->Shutdown(); }

  // Queues sources with the ticked presets: files at once, folders once
  // they are searched through (off the window's thread).
  void AddPaths(const std::vector<std::wstring>& paths);
  // Keeps the queue's journal at `path` from now on (see journal.h).
  void KeepJournal(const std::string& path);
  // Queues the tasks of a journal (their presets and clips checked already).
  void RestoreTasks(const std::vector<t_JournalEntry>& entries);
  // Writes the journal now (for tests).
  void FlushJournal();
  // A folder search is under way or its result not yet queued.
  bool Searching() const;
  // Cancels the folder searches under way: nothing of them is queued.
  void CancelSearches();
  // Takes the engine's last snapshot into the table, the title and the
  // services now.
  void Refresh();

  // The questions the window asks (yes or no); a test answers them itself.
  std::function<bool(const QString& question)> ask;
  // The system's beep; a test counts them.
  std::function<void()> beep;
  // The file dialogs of "Add video..." and "Add folder..."; a test replaces them.
  std::function<std::vector<std::wstring>(bool folders)> choose_files;

  // The queue's commands on the task with `serial` (0: none). The view's
  // rows become serials where the view signals them, at once: a command
  // carried out later still names the task the user acted on.
  void RemoveTasks(t_RemoveCommand command, uint64_t serial);
  void RetryTask(uint64_t serial);
  void PlaySource(uint64_t serial);
  void PlayResult(uint64_t serial);
  void OpenContainingFolder(uint64_t serial);
  // Moves the pending task `moved` to the place of the pending task `onto`.
  void MoveTask(uint64_t moved, uint64_t onto);
  void RowDoubleClicked(int row, Qt::KeyboardModifiers modifiers);
  void TogglePause();
  void SetStayOnTop(bool on);
  // The menu for the view's row `row` (-1: none), built for its task's
  // state; null for no menu. Its commands name the task by serial.
  QMenu* MakeTaskMenu(int row);

  // What the drag over the window is told: the verdict's words, empty when
  // no drag is over it.
  QString drop_message;

  t_EngineThread& Engine() { return *engine_; }
  t_TaskModel& Model() { return *model_; }
  t_QueueView& View() { return *view_; }
  std::vector<QCheckBox*> preset_boxes;
  QPushButton* add_button = nullptr;
  QPushButton* pause_button = nullptr;
  QComboBox* after_combo = nullptr;
  QAction* stay_on_top_action = nullptr;
  QLabel* drop_label = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildControls(const std::vector<t_Preset>& presets);
  void BuildQueueView(QWidget* body);
  void SizeQueueColumns();
  QLayout* BuildSideColumn(QWidget* body, const std::vector<t_Preset>& presets);
  void BuildMenu();
  void BuildStatusBar();
  void PresetClicked(size_t index, bool on);
  void UpdateAddButton();
  void AddVideo(bool folders);
  void EnterPressed();
  void NewsArrived();
  void QueueEnded();
  void ShowAbout();
  void ShowSearch();
  uint64_t SerialAt(int row) const;
  // Runs `use(file)` on the window's thread with the file `pick` chooses
  // from the task with `serial` (read by the engine's thread), if the queue
  // still holds it.
  void WithTaskFile(uint64_t serial, std::function<std::wstring(const t_Task&)> pick,
                    std::function<void(const QString&)> use);
  bool drop_accepted_ = false;

  std::unique_ptr<t_DesktopServices> services_;
  std::unique_ptr<t_JournalWriter> journal_;  // outlives the engine, which offers it rows
  std::unique_ptr<t_EngineThread> engine_;
  t_FolderSearch* search_ = nullptr;
  QTimer search_timer_;  // shows the count found while a search runs
  QLabel* search_label_ = nullptr;
  QPushButton* cancel_search_ = nullptr;
  t_EngineSnapshot shown_;  // the snapshot the window shows
  t_TaskModel* model_ = nullptr;
  t_QueueView* view_ = nullptr;
  QSocketNotifier* news_ = nullptr;
  QTimer refresh_timer_;
  QElapsedTimer since_refresh_;
  t_TaskbarProgress taskbar_;
  struct t_EntryShown {
    bool visible = false;
    uint32_t progress = 0;
    bool paused = false;
    bool operator==(const t_EntryShown& other) const {
      return visible == other.visible && progress == other.progress && paused == other.paused;
    }
  };
  t_EntryShown entry_shown_;  // what the task bar entry was last told
  bool any_preset_on_ = false;
  bool failure_told_ = false;  // one notice of a failure per run of the queue
  bool closing_ = false;
};
