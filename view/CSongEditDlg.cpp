#include "view/CSongEditDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QValidator>
#include <algorithm>

#include "files/Cp932.h"
#include "notation/PhoneTypes.h"
#include "platform/DialogUnits.h"
#include "platform/ModalDialog.h"
#include "platform/Prompts.h"

namespace {

// ---- CP932 byte counts of text as the user types it ---------------------------------

// The code point at i and how many UTF-16 units it takes.
int CodePointAt(QStringView s, qsizetype i, char32_t& c) {
  const QChar ch = s[i];
  if (ch.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
    c = QChar::surrogateToUcs4(ch, s[i + 1]);
    return 2;
  }
  c = ch.unicode();
  return 1;
}

bool IsLineBreak(char32_t c) {
  return c == U'\r' || c == U'\n' || c == 0x2028 || c == 0x2029;
}

// Bytes a character takes in CP932: ASCII and the half-width katakana one, the rest
// two. A character CP932 has no form for counts two as well; OK refuses it anyway, and
// counting it never lets a field grow past its limit. In the melody text a line break
// is stored as CR LF.
int CharBytes(char32_t c, bool lineBreakIsCrLf) {
  if (c == U'\n') return lineBreakIsCrLf ? 2 : 1;
  if (c < 0x80) return 1;
  if (c >= 0xFF61 && c <= 0xFF9F) return 1;
  return 2;
}

int Cp932Length(QStringView s, bool lineBreakIsCrLf) {
  int bytes = 0;
  for (qsizetype i = 0; i < s.size();) {
    char32_t c;
    i += CodePointAt(s, i, c);
    bytes += CharBytes(c, lineBreakIsCrLf);
  }
  return bytes;
}

// How many UTF-16 units of `inserted` fit in `budget` bytes, whole characters only. A
// single-line field keeps nothing from the first line break on.
qsizetype FittingPrefix(QStringView inserted, int budget, bool lineBreakIsCrLf,
                        bool singleLine) {
  qsizetype i = 0;
  while (i < inserted.size()) {
    char32_t c;
    const int width = CodePointAt(inserted, i, c);
    if (singleLine && IsLineBreak(c)) break;
    const int bytes = CharBytes(c, lineBreakIsCrLf);
    if (bytes > budget) break;
    budget -= bytes;
    i += width;
  }
  return i;
}

// The run of `after` that replaced a run of `before`: after = before[0, pos) +
// after[pos, pos + inserted) + the tail both share.
struct Change {
  qsizetype pos = 0;
  qsizetype inserted = 0;
};

// The cursor stands at the end of what was typed or pasted, which settles where the
// change is in a run of equal characters.
Change FindChange(const QString& before, const QString& after, qsizetype cursor) {
  const qsizetype nb = before.size(), na = after.size();
  const qsizetype common = std::min(nb, na);
  qsizetype prefix = 0;
  while (prefix < common && before[prefix] == after[prefix]) ++prefix;

  Change change;
  const qsizetype tail = na - cursor;
  if (cursor >= 0 && cursor <= na && tail <= nb &&
      QStringView(after).right(tail) == QStringView(before).right(tail)) {
    change.pos = std::min({prefix, cursor, nb - tail});
    if (change.pos > 0 && change.pos < na && after[change.pos].isLowSurrogate()) --change.pos;
    change.inserted = cursor - change.pos;
    return change;
  }
  qsizetype suffix = 0;
  while (suffix < common - prefix && before[nb - 1 - suffix] == after[na - 1 - suffix]) ++suffix;
  change.pos = prefix;
  if (change.pos > 0 && change.pos < na && after[change.pos].isLowSurrogate()) --change.pos;
  qsizetype end = na - suffix;
  if (end < na && end > change.pos && after[end].isLowSurrogate()) ++end;
  change.inserted = std::max<qsizetype>(0, end - change.pos);
  return change;
}

// ---- conversions at the edge --------------------------------------------------------

// The melody text as the field shows it: every line break a line.
QString DisplayText(const std::string& cp932Bytes) {
  QString text = QString::fromStdString(cp932::ToUtf8(cp932Bytes));
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QChar(u'\r'), QChar(u'\n'));
  return text;
}

QString DisplayTitle(const std::string& cp932Bytes) {
  return QString::fromStdString(cp932::ToUtf8(cp932Bytes));
}

// Where the first character without a CP932 form stands, and the character itself.
qsizetype FirstUnstorable(QStringView text, QString& character) {
  for (qsizetype i = 0; i < text.size();) {
    char32_t c;
    const int width = CodePointAt(text, i, c);
    const QStringView one = text.mid(i, width);
    if (c >= 0x80 && !cp932::FromUtf8(one.toUtf8().toStdString())) {
      character = one.toString();
      return i;
    }
    i += width;
  }
  return -1;
}

}  // namespace

// Caps the title at its byte limit as the user types or pastes: what would not fit is
// cut at a character boundary, and a pasted line break ends what is taken, as in a
// single-line edit control.
class CSongEditDlg::TitleLimiter : public QValidator {
 public:
  TitleLimiter(int limit, QObject* parent) : QValidator(parent), m_limit(limit) {}

  State validate(QString& input, int& pos) const override {
    if (passThrough) return Acceptable;
    const int bytes = Cp932Length(input, false);
    const bool hasBreak = std::any_of(input.cbegin(), input.cend(),
                                      [](QChar c) { return IsLineBreak(c.unicode()); });
    if (!hasBreak && (bytes <= m_limit || bytes <= Cp932Length(previous, false)))
      return Acceptable;
    const Change change = FindChange(previous, input, pos);
    const QStringView inserted = QStringView(input).mid(change.pos, change.inserted);
    const int rest = bytes - Cp932Length(inserted, false);
    const qsizetype keep = FittingPrefix(inserted, std::max(0, m_limit - rest), false, true);
    if (keep < change.inserted) {
      input = input.left(change.pos) + inserted.left(keep).toString() +
              input.mid(change.pos + change.inserted);
      pos = int(change.pos + keep);
      QApplication::beep();
    }
    return Acceptable;
  }

  QString previous;          // the field's text before the change being validated
  bool passThrough = false;  // the dialog itself fills the field

 private:
  int m_limit;
};

CSongEditDlg::CSongEditDlg(QWidget* pParent)
    : QDialog(pParent ? pParent : QApplication::activeWindow()) {
  setWindowTitle(QStringLiteral("編集"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFont(platform::DialogFont());
  BuildControls();
}

CSongEditDlg::~CSongEditDlg() = default;

void CSongEditDlg::BuildControls() {
  // Measured on the font in use, so that the fields grow with a wider substitute face.
  const auto du = platform::DialogUnits::Of(font());
  setFixedSize(du.size(155, 151));

  // Created in tab order: OK, Cancel, melody text, title, label, type list, label.
  m_ok = new QPushButton(QStringLiteral("OK"), this);
  m_ok->setObjectName(QStringLiteral("IDOK"));
  m_ok->setGeometry(du.rect(22, 126, 50, 14));
  m_ok->setDefault(true);
  m_ok->setAutoDefault(true);
  connect(m_ok, &QPushButton::clicked, this, &CSongEditDlg::accept);

  m_cancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
  m_cancel->setObjectName(QStringLiteral("IDCANCEL"));
  m_cancel->setGeometry(du.rect(82, 126, 50, 14));
  m_cancel->setAutoDefault(false);
  connect(m_cancel, &QPushButton::clicked, this, &CSongEditDlg::reject);

  m_text = new QPlainTextEdit(this);
  m_text->setObjectName(QStringLiteral("IDC_SONG_TEXT"));
  m_text->setGeometry(du.rect(21, 49, 112, 68));
  m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Enter starts a new line; Tab moves on to the next control, as in a dialog.
  m_text->setTabChangesFocus(true);
  connect(m_text, &QPlainTextEdit::textChanged, this, &CSongEditDlg::LimitTextInput);

  m_title = new QLineEdit(this);
  m_title->setObjectName(QStringLiteral("IDC_SONG_TITLE"));
  m_title->setGeometry(du.rect(22, 26, 75, 14));
  m_titleLimiter = new TitleLimiter(kTitleLimit, m_title);
  m_title->setValidator(m_titleLimiter);
  connect(m_title, &QLineEdit::textChanged, this,
          [this](const QString& text) { m_titleLimiter->previous = text; });

  m_titleLabel = new QLabel(QStringLiteral("曲名"), this);
  m_titleLabel->setGeometry(du.rect(44, 13, 23, 8));

  m_cbType = new QComboBox(this);
  m_cbType->setObjectName(QStringLiteral("IDC_SONG_TYPE"));
  m_cbType->setEditable(false);
  // The closed list stands in the row of the title field; the open list is as long as
  // its entries, one per phone type, need.
  m_cbType->setGeometry(du.rect(102, 26, 31, 14));
  m_cbType->setMaxVisibleItems(notation::PhoneTypeCount());

  m_typeLabel = new QLabel(QStringLiteral("タイプ"), this);
  m_typeLabel->setGeometry(du.rect(105, 13, 23, 8));

  for (QLabel* label : {m_titleLabel, m_typeLabel}) {
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label's box is as tall as the font; descenders must not be clipped.
    label->resize(label->width() + du.x(4), std::max(label->height(), label->sizeHint().height()));
  }

  setTabOrder(m_ok, m_cancel);
  setTabOrder(m_cancel, m_text);
  setTabOrder(m_text, m_title);
  setTabOrder(m_title, m_cbType);
}

int CSongEditDlg::DoModal() {
  OnInitDialog();
  return platform::RunModal(*this) ? platform::IDOK : platform::IDCANCEL;
}

bool CSongEditDlg::OnInitDialog() {
  DoDataExchange(false);
  m_cbType->clear();
  // One entry per phone type, in the order of their numbers: an entry's index is its type.
  for (int type = 0; type < notation::PhoneTypeCount(); ++type)
    if (const notation::PhoneTypeInfo* row = notation::FindPhoneType(type))
      m_cbType->addItem(QString::fromUtf8(row->listEntry));
  m_cbType->setCurrentIndex(m_nType >= 0 && m_nType < m_cbType->count() ? m_nType : -1);
  // The first control in tab order takes the focus.
  m_ok->setFocus(Qt::OtherFocusReason);
  return true;
}

void CSongEditDlg::OnOK() {
  m_nType = m_cbType->currentIndex();
  if (DoDataExchange(true)) QDialog::accept();
}

void CSongEditDlg::accept() { OnOK(); }

bool CSongEditDlg::Refuse(QWidget* field, const QString& message, int selectFrom,
                          int selectLength) {
  platform::AfxMessageBox(message, platform::MB_OK | platform::MB_ICONEXCLAMATION);
  field->setFocus(Qt::OtherFocusReason);
  if (field == m_text) {
    QTextCursor cursor = m_text->textCursor();
    if (selectLength < 0) {
      cursor.select(QTextCursor::Document);
    } else {
      cursor.setPosition(selectFrom);
      cursor.setPosition(selectFrom + selectLength, QTextCursor::KeepAnchor);
    }
    m_text->setTextCursor(cursor);
  } else if (field == m_title) {
    if (selectLength < 0) m_title->selectAll();
    else m_title->setSelection(selectFrom, selectLength);
  }
  return false;
}

bool CSongEditDlg::DoDataExchange(bool saveAndValidate) {
  if (!saveAndValidate) {
    m_adjusting = true;
    m_text->setPlainText(DisplayText(m_strText));
    m_adjusting = false;
    m_shownText = m_lastText = m_text->toPlainText();
    m_titleLimiter->passThrough = true;
    m_title->setText(DisplayTitle(m_strTitle));
    m_titleLimiter->passThrough = false;
    m_shownTitle = m_titleLimiter->previous = m_title->text();
    if (m_cbType->count() > 0) m_cbType->setCurrentIndex(m_nType);
    return true;
  }

  // The melody text first, then the title. A field left as it was opened gives back
  // its bytes as they were.
  std::string text = m_strText;
  const QString shownText = m_text->toPlainText();
  if (shownText != m_shownText) {
    QString crlf = shownText;
    crlf.replace(QChar(u'\n'), QStringLiteral("\r\n"));
    const auto bytes = cp932::FromUtf8(crlf.toStdString());
    if (!bytes) {
      QString character;
      const qsizetype at = FirstUnstorable(shownText, character);
      return Refuse(m_text,
                    QStringLiteral("メロディに保存できない文字「%1」があります。\n"
                                   "シフトJIS（コードページ932）にない文字は使えません。")
                        .arg(character),
                    int(std::max<qsizetype>(at, 0)), int(character.size()));
    }
    text = *bytes;
  }
  if (text.size() > std::size_t(kTextLimit))
    return Refuse(m_text,
                  QStringLiteral("メロディは%1バイト以内にしてください（いま%2バイト）。\n"
                                 "全角文字と改行は2バイトと数えます。")
                      .arg(kTextLimit)
                      .arg(text.size()),
                  0, -1);

  std::string title = m_strTitle;
  const QString shownTitle = m_title->text();
  if (shownTitle != m_shownTitle) {
    const auto bytes = cp932::FromUtf8(shownTitle.toStdString());
    if (!bytes) {
      QString character;
      const qsizetype at = FirstUnstorable(shownTitle, character);
      return Refuse(m_title,
                    QStringLiteral("曲名に保存できない文字「%1」があります。\n"
                                   "シフトJIS（コードページ932）にない文字は使えません。")
                        .arg(character),
                    int(std::max<qsizetype>(at, 0)), int(character.size()));
    }
    title = *bytes;
  }
  if (title.size() > std::size_t(kTitleLimit))
    return Refuse(m_title,
                  QStringLiteral("曲名は%1バイト以内にしてください（いま%2バイト）。\n"
                                 "全角文字は2バイトと数えます。")
                      .arg(kTitleLimit)
                      .arg(title.size()),
                  0, -1);

  m_strText = std::move(text);
  m_strTitle = std::move(title);
  m_nType = m_cbType->currentIndex();
  return true;
}

void CSongEditDlg::LimitTextInput() {
  if (m_adjusting) return;
  const QString now = m_text->toPlainText();
  const int bytes = Cp932Length(now, true);
  if (bytes <= kTextLimit || bytes <= Cp932Length(m_lastText, true)) {
    m_lastText = now;
    return;
  }
  const Change change = FindChange(m_lastText, now, m_text->textCursor().position());
  const QStringView inserted = QStringView(now).mid(change.pos, change.inserted);
  const int rest = bytes - Cp932Length(inserted, true);
  const qsizetype keep = FittingPrefix(inserted, std::max(0, kTextLimit - rest), true, false);
  if (keep < change.inserted) {
    m_adjusting = true;
    QTextCursor cursor(m_text->document());
    cursor.setPosition(int(change.pos + keep));
    cursor.setPosition(int(change.pos + change.inserted), QTextCursor::KeepAnchor);
    // One undo step with the typing or paste it trims.
    cursor.joinPreviousEditBlock();
    cursor.removeSelectedText();
    cursor.endEditBlock();
    m_text->setTextCursor(cursor);
    m_adjusting = false;
    QApplication::beep();
  }
  m_lastText = m_text->toPlainText();
}
