#include "app/CAboutDlg.h"

#include <QPixmap>
#include <QLabel>
#include <QPushButton>

#include "platform/DialogUnits.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Kanora:ﾊﾞｰｼﾞｮﾝ情報"));
  // Caption, system menu and a modal frame: no sizing, no help button.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setModal(true);
  // The box is laid out in dialog units; its font is fitted to their 8-unit text lines.
  const platform::DialogUnits du;
  setFont(platform::DialogFontInCell(du.y(8)));
  setFixedSize(du.size(217, 55));

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("icon"));
  // Pixel art: enlarged on dense screens by whole pixels, never blurred.
  const qreal dpr = devicePixelRatioF();
  QPixmap art(QStringLiteral(":/icons/kanora-32.png"));
  if (!art.isNull() && dpr > 1) {
    art = art.scaled(art.size() * dpr, Qt::KeepAspectRatio, Qt::FastTransformation);
    art.setDevicePixelRatio(dpr);
  }
  icon->setPixmap(art);
  icon->setGeometry(QRect(du.x(11), du.y(17), 32, 32));

  auto* version = new QLabel(QStringLiteral("Kanora Version " KANORA_VERSION), this);
  version->setObjectName(QStringLiteral("version"));
  version->setTextFormat(Qt::PlainText);
  version->setGeometry(du.rect(40, 10, 119, 8).adjusted(0, -2, 0, 2));

  auto* notice = new QLabel(QStringLiteral("Copyright (C) Vestrel"), this);
  notice->setObjectName(QStringLiteral("notice"));
  notice->setTextFormat(Qt::PlainText);
  notice->setGeometry(du.rect(40, 25, 119, 8).adjusted(0, -2, 0, 2));

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  ok->setAutoDefault(true);
  ok->setGeometry(du.rect(178, 7, 32, 14));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  ok->setFocus();
}
