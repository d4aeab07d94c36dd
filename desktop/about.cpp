// SPDX-License-Identifier: GPL-2.0-or-later
// The about box, as the Windows window's: the program and its version, the
// developer line, the credits behind "Show credits", and the home page.
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/main_window.h"
#include "sys/version.h"
#include "texts/texts.h"

// The home page is a setting of the build (KE_HOMEPAGE), as on Windows.
#ifndef KE_HOMEPAGE
#define KE_HOMEPAGE "https://kivra-encoder.example.org/"
#endif

namespace {

QString Text(uint32_t id) {
  const wchar_t* text = ResourceText(id);
  return QString::fromWCharArray(text ? text : L"");
}

const wchar_t kMainLine[] = KE_PROGRAM_NAME L" x64 " KE_VERSION_LABEL;
const wchar_t kDeveloperLine[] = KE_DEVELOPER_LINE;
// The Linux program is built over the project's own tool set.
const wchar_t kCredits[] = KE_OWN_TOOLSET_CREDITS L"\n\u2606 This software utilizes Qt by the Qt Project";

}  // namespace

void t_MainWindow::ShowAbout() {
  auto* dialog = new QDialog(this);
  dialog->setObjectName("about");
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(Text(text_id::kAbout));
  auto* layout = new QVBoxLayout(dialog);
  auto* main_line = new QLabel(QString::fromWCharArray(kMainLine), dialog);
  QFont bold = main_line->font();
  bold.setBold(true);
  main_line->setFont(bold);
  layout->addWidget(main_line);
  layout->addWidget(new QLabel(QString::fromWCharArray(kDeveloperLine), dialog));
  auto* toggle = new QPushButton(Text(text_id::kShowCredits), dialog);
  toggle->setObjectName("credits_toggle");
  toggle->setFlat(true);
  layout->addWidget(toggle, 0, Qt::AlignLeft);
  auto* credits = new QLabel(QString::fromWCharArray(kCredits), dialog);
  credits->setObjectName("credits");
  credits->hide();
  layout->addWidget(credits);
  connect(toggle, &QPushButton::clicked, dialog, [toggle, credits] {
    credits->setVisible(!credits->isVisible());
    toggle->setText(Text(credits->isVisible() ? text_id::kHideCredits : text_id::kShowCredits));
  });
  auto* footer = new QLabel(QString("<a href=\"%1\">Kivra Encoder homepage</a>").arg(KE_HOMEPAGE), dialog);
  footer->setObjectName("homepage");
  footer->setTextFormat(Qt::RichText);
  // The link opens the build's home page through the desktop, whatever it carries.
  connect(footer, &QLabel::linkActivated, this, [this] { services_->OpenUrl(QString(KE_HOMEPAGE)); });
  layout->addWidget(footer);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
  connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  layout->addWidget(buttons);
  dialog->open();
}
