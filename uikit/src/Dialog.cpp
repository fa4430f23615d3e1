/*
 * Keeps one process-wide set of replaceable hooks (modal runner, message sink, file and folder
 * choosers, file viewer, question box, title source) behind one mutex. Each public entry point
 * copies its hook under the lock and then calls the copy. When no hook is installed it falls back:
 * RunModal gives IDCANCEL, messages go to stderr, choosers and questions give nothing, and files
 * go to a program found on PATH. A setter affects every later call, and passing nullptr removes
 * the hook again. MemoryPanel is an in-memory IControlPanel that keeps text, checks, enabled
 * flags, rows and selections per control id.
 */
#include "uikit/Dialog.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/ChildProcess.h"
#include "platform/Mutex.h"
#include "platform/Text.h"

namespace uikit {

namespace {

constexpr int kViewerWaitMs = 10000;

// Each field is a function object that stays empty until its setter runs, and an empty one means
// the fallback is used.
struct Hooks {
    platform::Mutex lock;
    ModalRunner runner TREVO_GUARDED_BY(lock);
    MessageSink sink TREVO_GUARDED_BY(lock);
    FileChooser chooser TREVO_GUARDED_BY(lock);
    FileViewer viewer TREVO_GUARDED_BY(lock);
    FolderChooser folderChooser TREVO_GUARDED_BY(lock);
    QuestionBox questionBox TREVO_GUARDED_BY(lock);
    TitleSource title TREVO_GUARDED_BY(lock);
};

// The function-local static is built on first use, so every caller in the process shares the same
// hooks.
Hooks& TheHooks() {
    static Hooks hooks;
    return hooks;
}

// Every hook is read and written here only, under the lock; the analysis does not follow an
// access through a member pointer, so these two are where that is checked by eye.
template <typename T>
T Get(T Hooks::*member) {
    Hooks& h = TheHooks();
    platform::Mutex::Guard lock(h.lock);
    // A copy is returned and the caller invokes it after this guard is gone, so the lock is never
    // held while a hook runs.
    return h.*member;
}

template <typename T>
void Put(T Hooks::*member, T value) {
    Hooks& h = TheHooks();
    platform::Mutex::Guard lock(h.lock);
    h.*member = std::move(value);
}

// The program of that name in the search path, or nothing.
std::optional<std::string> FindProgram(const std::string& name) {
    // With PATH unset, no program is found.
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::stringstream dirs(path);
    std::string dir;
    // Entries are split on ':' and empty ones are skipped, so "/usr/bin::/bin" tries /usr/bin and
    // then /bin. The first regular file wins; it is not checked for being executable.
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        const std::filesystem::path candidate = std::filesystem::path(dir) / name;
        std::error_code ec;
        // The error_code overload does not throw, so a directory that cannot be read is simply
        // passed over.
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
    }
    return std::nullopt;
}

bool DefaultViewer(const std::string& file, bool print) {
    // Printing uses lp and viewing uses xdg-open. If the program is missing or cannot be started,
    // the result is false.
    const auto program = FindProgram(print ? "lp" : "xdg-open");
    if (!program) return false;
    platform::ChildProcess child;
    if (!child.Start(*program, {file})) return false;
    (void)child.Wait(kViewerWaitMs);
    return true;
}

}  // namespace

// Every control gets its enabled flag, and edit controls get an empty text entry. Checks, rows and
// selections start empty.
MemoryPanel::MemoryPanel(const DialogSpec& spec) {
    for (const auto& c : spec.controls) {
        m_enabled[c.id] = c.enabled;
        if (c.kind == ControlKind::Edit) m_text[c.id] = {};
    }
}

std::string MemoryPanel::GetText(int id) const {
    const auto it = m_text.find(id);
    // An id with no text gives an empty string.
    return it == m_text.end() ? std::string() : it->second;
}

bool MemoryPanel::GetCheck(int id) const {
    const auto it = m_check.find(id);
    return it != m_check.end() && it->second;
}

bool MemoryPanel::IsEnabled(int id) const {
    const auto it = m_enabled.find(id);
    // An id the panel has never seen counts as enabled.
    return it == m_enabled.end() || it->second;
}

// The pointer refers into m_rows and stays usable only while that map is unchanged.
const std::vector<std::vector<std::string>>* MemoryPanel::FindRows(int id) const {
    const auto it = m_rows.find(id);
    return it == m_rows.end() ? nullptr : &it->second;
}

int MemoryPanel::RowCount(int id) const {
    const auto* rows = FindRows(id);
    return rows ? static_cast<int>(rows->size()) : 0;
}

std::string MemoryPanel::RowText(int id, int row, int column) const {
    const auto* rows = FindRows(id);
    // An out-of-range row or column gives an empty string; row 2 of a two-row list gives "".
    if (!rows || row < 0 || row >= static_cast<int>(rows->size()) || column < 0) return {};
    const auto& cells = (*rows)[static_cast<std::size_t>(row)];
    return column < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(column)]
                                                   : std::string();
}

bool MemoryPanel::DeleteRow(int id, int row) {
    // operator[] creates an empty list for an unknown id, so that call returns false but leaves an
    // entry behind.
    auto& rows = m_rows[id];
    if (row < 0 || row >= static_cast<int>(rows.size())) return false;
    rows.erase(rows.begin() + row);
    // The selection follows its row. With rows 0 to 3 and row 3 selected, deleting row 1 moves the
    // selection to 2. Deleting the selected row clears the selection to -1.
    const int selected = Selected(id);
    if (selected == row)
        m_selected[id] = -1;
    else if (selected > row)
        m_selected[id] = selected - 1;
    return true;
}

void MemoryPanel::ClearRows(int id) {
    m_rows[id].clear();
    m_selected[id] = -1;
}

int MemoryPanel::Selected(int id) const {
    const auto it = m_selected.find(id);
    return it == m_selected.end() ? -1 : it->second;
}

void MemoryPanel::Select(int id, int row) {
    // An out-of-range row clears the selection; Select(id, 5) on three rows stores -1.
    m_selected[id] = row >= 0 && row < RowCount(id) ? row : -1;
}

// Only column 0 is compared, ignoring case. The first matching row is returned, and -1 if none
// matches.
int FindRowByPrefix(const IControlPanel& panel, int id, const std::string& prefix) {
    const int count = panel.RowCount(id);
    for (int row = 0; row < count; ++row) {
        const std::string text = panel.RowText(id, row, 0);
        if (platform::StartsWithNoCase(text, prefix)) return row;
    }
    return -1;
}

void SetModalRunner(ModalRunner runner) {
    Put(&Hooks::runner, std::move(runner));
}
void SetMessageSink(MessageSink sink) {
    Put(&Hooks::sink, std::move(sink));
}
void SetFileChooser(FileChooser chooser) {
    Put(&Hooks::chooser, std::move(chooser));
}
void SetFileViewer(FileViewer viewer) {
    Put(&Hooks::viewer, std::move(viewer));
}
void SetFolderChooser(FolderChooser chooser) {
    Put(&Hooks::folderChooser, std::move(chooser));
}
void SetQuestionBox(QuestionBox box) {
    Put(&Hooks::questionBox, std::move(box));
}
void SetApplicationTitle(TitleSource title) {
    Put(&Hooks::title, std::move(title));
}

// A caption of the box's own wins. Otherwise the title hook is called anew each time, and with no
// hook the caption is empty.
std::string BoxCaption(const std::string& caption) {
    if (!caption.empty()) return caption;
    const TitleSource title = Get(&Hooks::title);
    return title ? title() : std::string();
}

int RunModal(IDialogModel& model) {
    const ModalRunner runner = Get(&Hooks::runner);
    // With no runner the model is never touched and IDCANCEL is returned.
    return runner ? runner(model) : IDCANCEL;
}

void ShowMessage(const std::string& text, MessageIcon icon, const std::string& caption) {
    const MessageSink sink = Get(&Hooks::sink);
    // Without a sink only the text reaches stderr, and the caption and icon are dropped.
    if (sink)
        sink(text, BoxCaption(caption), icon);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

std::optional<std::string> ChooseFile(const std::string& extension, const std::string& initial) {
    const FileChooser chooser = Get(&Hooks::chooser);
    return chooser ? chooser(extension, initial) : std::nullopt;
}

std::optional<std::string> ChooseFolder(const std::string& title, const std::string& start) {
    const FolderChooser chooser = Get(&Hooks::folderChooser);
    return chooser ? chooser(title, start) : std::nullopt;
}

bool HasQuestionBox() {
    return static_cast<bool>(Get(&Hooks::questionBox));
}

std::optional<int> AskQuestion(const std::string& text, const std::string& caption,
                               std::uint32_t style) {
    const QuestionBox box = Get(&Hooks::questionBox);
    return box ? box(text, BoxCaption(caption), style) : std::nullopt;
}

bool ViewFile(const std::string& path, bool print) {
    const FileViewer viewer = Get(&Hooks::viewer);
    // With no viewer hook, DefaultViewer searches PATH on each call.
    return viewer ? viewer(path, print) : DefaultViewer(path, print);
}

}  // namespace uikit
