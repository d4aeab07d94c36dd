// The about box: the program, its version and what it is built on.
#include <QMessageBox>

#include "desktop/main_window.h"
#include "pipeline/title.h"
#include "sys/version.h"
#include "texts/texts.h"

void t_MainWindow::ShowAbout() {
  const wchar_t* title = ResourceText(text_id::kAbout);
  const QString text = QString::fromWCharArray(L"Kivra Encoder v" KE_VERSION_TEXT) +
                       "\n\nThis software utilizes x264 by x264 project and FFmpeg's libraries by FFmpeg "
                       "project.\nIts window is built with Qt.";
  QMessageBox::about(this, QString::fromWCharArray(title ? title : L""), text);
}
