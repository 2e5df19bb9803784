// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/form1.h"

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTreeWidget>

#include "app/caption_progress_bar.h"
#include "app/cursor_file.h"
#include "app/desktop_folder.h"
#include "app/dialogs.h"
#include "app/dropped_paths.h"
#include "app/list_view_rows.h"
#include "app/qt_host.h"
#include "app/skin.h"
#include "common/app_title.h"
#include "common/cursor_rules.h"
#include "common/error.h"
#include "common/path_helpers.h"
#include "common/report_locations.h"
#include "common/statement_trap.h"
#include "extract/extraction_run.h"
#include "extract/output_folder.h"
#include "extract/output/temporary_files.h"
#include "filelist/add_files_dialog.h"
#include "filelist/add_folder_command.h"
#include "filelist/drop.h"
#include "filelist/samples.h"

namespace pw::app {

namespace {

/// Layout measures are in twips; 15 twips are one pixel.
int Px(int twips) { return (twips + 7) / 15; }

// Px rounds each measure to the nearest pixel: a height of 820 twips gives (820 + 7) / 15 = 55
// pixels, where plain division would give 54.
QRect TwipsRect(int left, int top, int width, int height) { return QRect(Px(left), Px(top), Px(width), Px(height)); }

/// Arial, bold, `pixels` high (9 pt and 11.25 pt at 96 dpi); Liberation
/// Sans has the same metrics where Arial is missing.
QFont ArialBold(int pixels) {
  QFont font(QStringLiteral("Arial"));
  // Qt tries the listed families in order, so Liberation Sans is used only where Arial is not
  // found.
  font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
  font.setPixelSize(pixels);
  font.setBold(true);
  return font;
}

// Copies the widget's palette, whitens one role and sets it back, leaving every other role as it
// was. The Window role shows only on widgets that fill their background, hence the
// setAutoFillBackground calls beside it.
void PaintWhite(QWidget& widget, QPalette::ColorRole role = QPalette::Window) {
  QPalette palette = widget.palette();
  palette.setColor(role, Qt::white);
  widget.setPalette(palette);
}

/// The key codes the list's rule knows; every other key is passed over.
int WindowsKeyCode(const QKeyEvent& event) {
  // Delete maps to the list's own constant and Backspace to 8. Any other key gives 0, and
  // ListView1_KeyDown is still called with it.
  switch (event.key()) {
  case Qt::Key_Delete:
    return filelist::kDeleteKeyCode;
  case Qt::Key_Backspace:
    return 8;
  default:
    return 0;
  }
}

/// Runs a handler that has no error trap of its own, so that nothing
/// escapes into Qt: a failure is reported at `location`.
template <class Handler>
void TrapHandler(const char* location, Handler&& run) {
  // The handler runs as the single statement, numbered 0, of a trap for `location`.
  common::StatementTrap trap(location);
  trap.Run(0, std::forward<Handler>(run));
}

/// A folder of the program as the core takes paths: native separators, UTF-8.
std::string NativePath(const QString& folder) { return QDir::toNativeSeparators(folder).toStdString(); }

/// True while a dialog of `window` is up: a handler further up the stack
/// waits for its answer.
bool HasOpenDialog(const QWidget& window) {
  // Only direct QDialog children are searched, so a dialog counts only when it was created with
  // this window as parent. A dialog object that has closed but still exists does not count,
  // because it is hidden.
  const auto dialogs = window.findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
  return std::any_of(dialogs.begin(), dialogs.end(), [](const QDialog* dialog) { return dialog->isVisible(); });
}

constexpr const char* kListToolTip = "Drag and drop files here. Double-click item to remove it. Move | line to right "
                                     "and out of window to reveal full names.";

} // namespace

// Each failure report becomes a warning box through the injected dialogs. The lambda may use
// m_dialogs because members are initialised in declaration order, and m_dialogs is declared before
// m_reporter.
Form1::Form1(Dialogs& dialogs, QSettings& settings, QString programFolder, QWidget* parent)
    : QWidget(parent), m_dialogs(dialogs), m_settings(settings), m_programFolder(std::move(programFolder)),
      m_reporter([this](const common::FailureReport& report) {
        m_dialogs.ShowMessage(this, QString::fromUtf8(common::kErrorReportTitle),
                              QString::fromStdString(common::BuildErrorReportText(report)), Dialogs::Icon::Warning);
      }) {
  // Order matters: m_rows and m_host take widgets that only CreateControls makes, and Form_Load
  // works through m_host, so it runs last. Handlers are connected before Form_Load, so text it
  // puts in Text1 already reaches Text1_Change.
  CreateControls();
  m_rows = std::make_unique<ListViewRows>(
      *m_listView1, LoadCursorFile(m_programFolder + QStringLiteral("/drag.ico")).value_or(QCursor(Qt::ArrowCursor)));
  m_host = std::make_unique<QtHost>(QtHost::Widgets{this, m_rows.get(), m_text1, m_progressBar1}, m_dialogs, m_settings,
                                    QString::fromUtf8(common::kProductName));
  ConnectHandlers();
  Form_Load();
}

Form1::~Form1() = default;

common::CursorState Form1::cursorState() const { return m_host->cursorState(); }

void Form1::CreateControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Form1"));
  // CustomizeWindowHint turns off the default decorations, so only the listed hints appear. There
  // is no maximise button on this fixed-size window.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  // The window is 536 by 381 pixels: Px(8040) = 8047 / 15 = 536 and Px(5715) = 5722 / 15 = 381.
  setFixedSize(Px(8040), Px(5715));
  setFont(ArialBold(12));
  PaintWhite(*this);
  setAutoFillBackground(true);

  m_listView1 = new QTreeWidget(this);
  m_listView1->setObjectName(QStringLiteral("ListView1"));
  m_listView1->setGeometry(TwipsRect(120, 120, 7800, 2535));
  m_listView1->setFont(ArialBold(12));
  // There are no columns yet; setHeaderLabels in Form_Load adds the single column.
  m_listView1->setColumnCount(0);
  m_listView1->setHeaderHidden(false);
  m_listView1->setRootIsDecorated(false);
  m_listView1->setUniformRowHeights(true);
  m_listView1->setSelectionMode(QAbstractItemView::SingleSelection);
  m_listView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_listView1->setDragEnabled(false);
  m_listView1->setAutoScroll(false); // the row drag scrolls by its own rule
  // Drops arrive at the viewport, where eventFilter takes them before the view sees them.
  m_listView1->setAcceptDrops(true);
  // The column keeps the width Form_Load sets instead of stretching to the view, so long names run
  // on past the visible part.
  m_listView1->header()->setStretchLastSection(false);
  m_listView1->setToolTip(QString::fromUtf8(kListToolTip));

  m_progressBar1 = new CaptionProgressBar(this);
  m_progressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  m_progressBar1->setGeometry(TwipsRect(120, 5190, 7800, 405));
  m_progressBar1->setRange(0, 100);
  m_progressBar1->setValue(0);
  // The format is empty, so the text shown is the one CaptionProgressBar's text() override
  // returns, which is its caption.
  m_progressBar1->setTextVisible(true);
  m_progressBar1->setAlignment(Qt::AlignCenter);
  // The idle caption: the bar names itself until a run shows its progress
  // there, and a run puts the same words back when it ends.
  m_progressBar1->setCaption(QStringLiteral("Progress Bar"));
  PaintWhite(*m_progressBar1, QPalette::Base);
  PaintWhite(*m_progressBar1, QPalette::Window);

  // Each entry holds the address of a member pointer, so the loop below stores each new button
  // straight into its member.
  const struct {
    QPushButton** button;
    const char* name;
    const char* caption;
    QRect geometry;
  } buttons[] = {
      {&m_pushButton1, "PushButton1", "Add EML File(s)", TwipsRect(120, 2750, 3840, 405)},
      {&m_pushButton4, "PushButton4", "Add All EML Files In Folder", TwipsRect(4080, 2750, 3840, 405)},
      {&m_pushButton2, "PushButton2", "Start Extracting Attachments", TwipsRect(120, 4670, 7800, 405)},
      {&m_pushButton3, "PushButton3", "Clear List", TwipsRect(120, 3260, 3840, 405)},
      {&m_pushButton5, "PushButton5", "Load Sample/Example Files", TwipsRect(4080, 3260, 3840, 405)},
  };
  // Every button gets the window as its Qt parent and is deleted with it, never by hand.
  for (const auto& b : buttons) {
    *b.button = new QPushButton(QString::fromUtf8(b.caption), this);
    (*b.button)->setObjectName(QString::fromUtf8(b.name));
    (*b.button)->setGeometry(b.geometry);
  }

  m_frame2 = new QGroupBox(QStringLiteral("Save Results To This Folder"), this);
  m_frame2->setObjectName(QStringLiteral("Frame2"));
  m_frame2->setGeometry(TwipsRect(120, 3720, 7800, 820));
  PaintWhite(*m_frame2);
  m_frame2->setAutoFillBackground(true);

  // This box is a child of the frame, so its geometry counts from the frame's corner: 240 twips
  // right of the frame, not of the window.
  m_text1 = new QLineEdit(m_frame2);
  m_text1->setObjectName(QStringLiteral("Text1"));
  m_text1->setGeometry(TwipsRect(240, 300, 6600, 345));
  PaintWhite(*m_text1, QPalette::Base);

  // Also inside the frame: the text box ends at 240 + 6600 = 6840 twips, and this button starts
  // 120 twips later, at 6960.
  m_pushButton6 = new QPushButton(QStringLiteral("..."), m_frame2);
  m_pushButton6->setObjectName(QStringLiteral("PushButton6"));
  m_pushButton6->setGeometry(TwipsRect(6960, 300, 600, 345));

  for (QPushButton* button :
       {m_pushButton1, m_pushButton2, m_pushButton3, m_pushButton4, m_pushButton5, m_pushButton6}) {
    // All six buttons take a 15-pixel bold font, larger than the 12 pixels of the window and the
    // list.
    button->setFont(ArialBold(15));
    PaintWhite(*button, QPalette::Button);
    // Enter presses the button that has the focus, as Space does.
    button->setAutoDefault(true);
  }

  // Tab order of the layout; the progress bar and the frame take no focus.
  m_progressBar1->setFocusPolicy(Qt::NoFocus);
  // setTabOrder links each neighbouring pair, so Tab moves from each widget to the next one
  // listed.
  QWidget* order[] = {m_listView1,   m_pushButton1, m_pushButton4, m_pushButton2,
                      m_pushButton3, m_pushButton5, m_text1,       m_pushButton6};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    setTabOrder(order[i], order[i + 1]);
  }

  // When no screen is known, the window stays where the system puts it; otherwise its centre goes
  // on the centre of the usable screen area.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

void Form1::ConnectHandlers() {
  // Pointer moves over the window, the frame and the buttons set the cursor.
  for (QWidget* widget : std::initializer_list<QWidget*>{this, m_frame2, m_pushButton1, m_pushButton2, m_pushButton3,
                                                         m_pushButton4, m_pushButton5, m_pushButton6}) {
    // Mouse tracking makes moves arrive with no button held, which the cursor rules need.
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
  }
  // The tree's mouse and drag events arrive at its viewport and its key events at the tree itself,
  // so both are filtered.
  m_listView1->viewport()->setMouseTracking(true);
  m_listView1->viewport()->installEventFilter(this);
  m_listView1->installEventFilter(this);

  connect(m_pushButton1, &QPushButton::clicked, this, [this] { PushButton1_Click(); });
  connect(m_pushButton2, &QPushButton::clicked, this, [this] { PushButton2_Click(); });
  connect(m_pushButton3, &QPushButton::clicked, this, [this] { PushButton3_Click(); });
  connect(m_pushButton4, &QPushButton::clicked, this, [this] { PushButton4_Click(); });
  connect(m_pushButton5, &QPushButton::clicked, this, [this] { PushButton5_Click(); });
  connect(m_pushButton6, &QPushButton::clicked, this, [this] { PushButton6_Click(); });
  connect(m_text1, &QLineEdit::textChanged, this, [this](const QString& text) { Text1_Change(text); });
  // itemPressed is emitted from the view's own press handling, which runs after the viewport
  // filter, so m_drag.Press comes before m_drag.ClickRow for the same press.
  connect(m_listView1, &QTreeWidget::itemPressed, this, [this] { ListView1_ItemClick(); });
}

void Form1::Form_Load() {
  // Each step is its own Run with its own number, so one failing step is reported and the steps
  // after it still run.
  common::StatementTrap trap(common::kWindowLoadLocation);
  trap.Run(100, [&] { ApplySkin(*this, *m_frame2, m_programFolder); });
  trap.Run(102, [&] { setWindowTitle(QString::fromUtf8(common::kProductName)); });
  trap.Run(104, [&] { setWindowIcon(QIcon(m_programFolder + QStringLiteral("/parcelwick.ico"))); });
  trap.Run(106, [&] { SetAppTitle(); });
  trap.Run(108, [&] {
    // The hand cursor is optional: with no file there is no call to the host. A file that exists
    // but cannot be read throws for the trap to report.
    const QString hand = m_programFolder + QStringLiteral("/HAND-M.CUR");
    if (common::PathExists(hand.toStdString())) {
      const auto cursor = LoadCursorFile(hand);
      if (!cursor) {
        throw common::Error("Cannot load the cursor " + hand.toStdString() + ".");
      }
      m_host->SetHandCursor(*cursor);
    }
  });
  trap.Run(110, [&] { filelist::RecordSampleListAtFirstStart(*m_host, NativePath(m_programFolder)); });
  trap.Run(112, [&] { m_listView1->setHeaderLabels({QStringLiteral("EML File(s)")}); });
  // Px(7000) gives a column of 467 pixels.
  trap.Run(114, [&] { m_listView1->header()->resizeSection(0, Px(7000)); });
  trap.Run(116, [&] {
    // The core chooses the text, given the desktop-or-home folder. Setting a non-empty text emits
    // textChanged, so Text1_Change stores it as well.
    const std::string text = extract::StartupOutputFolderText(*m_host, DesktopOrHomeFolder().toStdString());
    m_text1->setText(QString::fromStdString(text));
  });
}

void Form1::SetAppTitle() {
  m_host->SetAppTitle(QString::fromStdString(common::MakeAppTitle(common::kProductFullName)));
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  // Mouse events on the viewport feed the row drag and fall through to the base filter, so the
  // view still selects rows.
  if (watched == m_listView1->viewport()) {
    if (type == QEvent::MouseButtonPress) {
      ListView1_MouseDown();
    } else if (type == QEvent::MouseMove) {
      ListView1_MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
    } else if (type == QEvent::MouseButtonRelease) {
      ListView1_MouseUp();
    } else if (type == QEvent::MouseButtonDblClick) {
      ListView1_DblClick();
    } else if (type == QEvent::DragEnter || type == QEvent::DragMove) {
      ListView1_OLEDragOver(*static_cast<QDragMoveEvent*>(event));
      return true; // the program, not the list, decides what a drop does
    } else if (type == QEvent::Drop) {
      ListView1_OLEDragDrop(*static_cast<QDropEvent*>(event));
      return true;
    }
  } else if (watched == m_listView1) {
    // The key is only reported; the event still goes on to the list.
    if (type == QEvent::KeyPress) {
      ListView1_KeyDown(WindowsKeyCode(*static_cast<QKeyEvent*>(event)));
    }
  } else if (type == QEvent::MouseMove) {
    // A move a child ignored reaches its parent too; only the widget under
    // the pointer counts.
    auto* widget = static_cast<QWidget*>(watched);
    // For example, a move over the "..." button that the button ignores also reaches the frame.
    // There childAt finds the button, so the frame does not set the cursor a second time.
    if (widget->childAt(static_cast<QMouseEvent*>(event)->position().toPoint()) == nullptr) {
      if (watched == this || watched == m_frame2) {
        Form_MouseMove();
      } else {
        PushButton_MouseMove();
      }
    }
  }
  // The base filter returns false, so every event not consumed above still reaches its widget.
  return QWidget::eventFilter(watched, event);
}

void Form1::closeEvent(QCloseEvent* event) {
  // Closing ends the program at once, also in the middle of a run that is
  // letting events run further up the stack or waiting for a message box
  // to be answered: no closing message, nothing more written. Output files
  // appear only when complete, and every setting was stored when it changed;
  // hidden temporary files are removed.
  if (m_state.extractionBusy || m_host->servicingEvents() || HasOpenDialog(*this)) {
    // _Exit runs no destructors and no exit handlers, so the settings are flushed and the
    // temporary files removed here first.
    m_settings.sync();
    extract::output::RemoveTemporaryFiles();
    // The exit status is success: closing in the middle of work still counts as a normal end.
    std::_Exit(EXIT_SUCCESS);
  }
  // When nothing is pending, the window closes the usual way.
  event->accept();
}

void Form1::PushButton1_Click() { filelist::AddFilesFromDialog(*m_host); }

// m_state is shared with closeEvent, which reads its extractionBusy flag, and with the folder
// handlers.
void Form1::PushButton2_Click() { extract::RunExtraction(*m_host, m_state); }

void Form1::PushButton3_Click() { filelist::ClearList(*m_rows, m_host->cursorState()); }

void Form1::PushButton4_Click() { filelist::AddAllFilesInFolder(*m_host, m_state); }

void Form1::PushButton5_Click() { filelist::AddSampleFiles(*m_host, NativePath(m_programFolder)); }

// Nothing happens on Cancel. A chosen folder put into Text1 fires Text1_Change, which stores it.
void Form1::PushButton6_Click() {
  if (const auto text = extract::BrowseOutputFolder(*m_host, m_state)) {
    m_text1->setText(QString::fromStdString(*text));
  }
}

// Runs on every change, typed or set by code, so each keystroke stores the partial text.
void Form1::Text1_Change(const QString& text) {
  TrapHandler(common::kOutputFolderEditedLocation, [&] { extract::StoreOutputFolder(*m_host, text.toStdString()); });
}

// The row removed is the selected one, not the one under the pointer.
void Form1::ListView1_DblClick() {
  TrapHandler(common::kRowDoubleClickLocation, [&] { filelist::RemoveSelectedRow(*m_rows, m_host->cursorState()); });
}

// Keys that WindowsKeyCode does not know arrive here as 0 and are passed on as well.
void Form1::ListView1_KeyDown(int keyCode) {
  TrapHandler(common::kListKeyDownLocation, [&] { filelist::ListKeyDown(*m_rows, m_host->cursorState(), keyCode); });
}

// Only marks the press; the row itself reaches m_drag through ListView1_ItemClick.
void Form1::ListView1_MouseDown() { m_drag.Press(); }

void Form1::ListView1_ItemClick() {
  TrapHandler(common::kRowClickLocation, [&] { m_drag.ClickRow(*m_rows); });
}

void Form1::ListView1_MouseMove(QPoint position) {
  TrapHandler(common::kListMouseMoveLocation, [&] {
    // Over the list the pointer counts as a Default area, as it does over the window.
    m_host->SetCursorState(common::CursorOnPointerMove(m_host->cursorState(), common::CursorState::Default));
    QTreeWidgetItem* item = m_listView1->itemAt(position);
    // Rows are numbered from 1, so the first item gives 1. Below the last row nothing is under the
    // pointer.
    const std::optional<int> under =
        item ? std::optional<int>(m_listView1->indexOfTopLevelItem(item) + 1) : std::nullopt;
    // The row height is estimated from the font: a 15-pixel font line gives 19.
    const int rowHeight = m_listView1->fontMetrics().height() + 4;
    m_drag.Move(*m_rows, under, filelist::ZoneOf(position.y(), m_listView1->viewport()->height(), rowHeight));
  });
}

void Form1::ListView1_MouseUp() {
  TrapHandler(common::kListMouseUpLocation, [&] { m_drag.Release(*m_rows); });
}

// Runs for both DragEnter and DragMove, so acceptance is decided afresh as the drag moves;
// ignoring shows the no-drop pointer.
void Form1::ListView1_OLEDragOver(QDragMoveEvent& event) {
  if (DroppedLocalPaths(*event.mimeData())) {
    event.acceptProposedAction();
  } else {
    event.ignore(); // no drop
  }
}

// The data is checked again on drop, and only a wholly local list is added.
void Form1::ListView1_OLEDragDrop(QDropEvent& event) {
  if (const auto paths = DroppedLocalPaths(*event.mimeData())) {
    event.acceptProposedAction();
    AddDroppedPaths(*paths);
  } else {
    event.ignore();
  }
}

void Form1::AddDroppedPaths(const std::vector<std::string>& paths) { filelist::AddDroppedPaths(*m_host, paths); }

// The window and the frame ask for Default and the buttons, below, for Hand. Both go through
// CursorOnPointerMove with the current state.
void Form1::Form_MouseMove() {
  m_host->SetCursorState(common::CursorOnPointerMove(m_host->cursorState(), common::CursorState::Default));
}

void Form1::PushButton_MouseMove() {
  m_host->SetCursorState(common::CursorOnPointerMove(m_host->cursorState(), common::CursorState::Hand));
}

} // namespace pw::app
