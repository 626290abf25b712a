/*
 * Builds a panel for typing I2C commands, running them and reading their outcome. The constructor
 * stacks the usage box, the input row and the results, then binds the theme's colours, and last
 * reads the controller and listens to its provider. What the results show comes from the
 * controller's state alone: run() hands over the typed text and the Clear Results button calls
 * clearResult(), but neither touches the result widgets. refresh() copies the state into the
 * buttons and blocks, so it needs both controller_ and the finished widgets.
 */
#include "presentation/widgets/content/developer_tool_content.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/platform/async.h"
#include "presentation/controllers/i2c_controller.h"
#include "presentation/controllers/i2c_controller_provider.h"
#include "presentation/widgets/buttons/button_factory.h"
#include "presentation/widgets/common/focus_mark_ring.h"
#include "presentation/widgets/common/snackbar_service.h"
#include "presentation/widgets/common/text_views.h"
#include "presentation/widgets/common/theme_binding.h"

namespace kv {

namespace {

constexpr int kResultsHeight = 300;
constexpr int kPlaceholderHeight = 200;
constexpr int kMonospaceSize = 12;
// Bounds for the input's height in lines of text; a longer input scrolls inside the field.
constexpr int kMinInputLines = 3;
constexpr int kMaxInputLines = 5;

// Starts from the system's fixed-width font; the style hint and fixed pitch steer the choice of a
// substitute if that family cannot be used. The size is in pixels, so it does not vary with the
// screen's font resolution.
QFont monospaceFont(int pixelSize) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPixelSize(pixelSize);
  return font;
}

QLabel* styledLabel(const QString& text, const TextStyle& style, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  applyTextStyle(label, style);
  return label;
}

// The fixed size keeps a layout from stretching the icon.
QWidget* icon(const QString& name, QRgb color, int size, QWidget* parent) {
  auto* widget = new SvgIcon(name, argb(color), QSizeF(size, size), parent);
  widget->setFixedSize(size, size);
  return widget;
}

// With a parent the layout becomes that widget's own; without one the caller has to add it to
// another layout, which then takes it over.
QHBoxLayout* row(QWidget* parent = nullptr, int spacing = 8) {
  auto* layout = parent ? new QHBoxLayout(parent) : new QHBoxLayout;
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

}  // namespace

QString DeveloperToolContent::usageText() {
  return QStringLiteral(
      "I2C Command Usage:\n\n"
      "GenI2CRead: GR, (slvaddr), (reglen), (regaddr), (datalen)\n"
      "  Example: GR, 0x48, 1, 0x00, 2\n\n"
      "GenI2CWrite: GW, (slvaddr), (reglen), (regaddr), (datalen), (data)\n"
      "  Example: GW, 0x48, 1, 0x00, 2, 0x10, 0x20\n\n"
      "SensorRegisterRead: SR, (sid), (addr)\n"
      "  Example: SR, 1, 0x1000\n\n"
      "SensorRegisterWrite: SW, (sid), (addr), (data)\n"
      "  Example: SW, 1, 0x1000, 0x1234\n\n"
      "AP1302I2CRead: AR, (regaddr)\n"
      "  Example: AR, 0x1000\n\n"
      "AP1302I2CWrite: AW, (regaddr), (data)\n"
      "  Example: AW, 0x1000, 0x1234\n\n"
      "Multi-line Commands:\n"
      "- Each line = one command\n"
      "- Commands execute from top to bottom\n"
      "- Empty lines are ignored\n"
      "- Example:\n"
      "  SR, 0x3100, 2\n"
      "  SW, 0x3100, 0x1234\n"
      "  AR, 0x1000\n");
}

QString DeveloperToolContent::inputHint() {
  return QStringLiteral(
      "Enter I2C commands (one per line):\n\n"
      "SR, 0x3100, 2\n"
      "SW, 0x3100, 0x1234\n"
      "AR, 0x1000\n\n"
      "Each line = one command, executed from top to bottom");
}

DeveloperToolContent::DeveloperToolContent(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  // The three build methods set the member pointers that the theme callback and refresh()
  // dereference, so they come first.
  column->addWidget(buildUsageBox());
  column->addWidget(buildInputRow());
  column->addWidget(buildResults());

  bindTheme(this, [this](const ThemeColors& theme) {
    const QColor box = withOpacity(theme.primaryColor, 0.12);
    // The selector names the one object because a QLabel is a QFrame too: a bare rule would hand
    // the fill and border down to the labels inside the box.
    usageBox_->setStyleSheet(QStringLiteral("#i2cUsageBox { background-color: rgba(%1, %2, %3, %4); border: 1px solid "
                                            "rgba(%5, %6, %7, 120); border-radius: 8px; }")
                                 .arg(box.red())
                                 .arg(box.green())
                                 .arg(box.blue())
                                 .arg(box.alpha())
                                 .arg(theme.primaryColor.red())
                                 .arg(theme.primaryColor.green())
                                 .arg(theme.primaryColor.blue()));
    const QString text = theme.textColor.name();
    usageLabel_->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(text));
    resultLabel_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(text));
    input_->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background-color: rgba(0, 0, 0, 60);"
                                         " border: 1px solid rgb(112, 124, 142); border-radius: 4px; padding: 4px; }")
                              .arg(text));
    fitInput();  // the padding counts in its height
    const QColor section = theme.contentSectionColor();
    // The second rule reaches the scroll area's content widget through the viewport and makes it
    // transparent, so that the section colour shows behind the results.
    resultsBox_->setStyleSheet(
        QStringLiteral("QScrollArea#i2cResultsBox { background-color: rgba(%1, %2, %3, %4); border: 1px solid "
                       "rgb(112, 124, 142); border-radius: 8px; }"
                       "QScrollArea#i2cResultsBox > QWidget > QWidget { background: transparent; }")
            .arg(section.red())
            .arg(section.green())
            .arg(section.blue())
            .arg(section.alpha()));
  });

  controller_ = ProviderContainer::root().read(i2cControllerProvider);
  // The listener holds a guarded pointer, so a notification that comes after the panel is
  // destroyed does nothing.
  QPointer<DeveloperToolContent> self(this);
  subscription_ = ProviderContainer::root().listen(i2cControllerProvider, [self]() {
    if (self) self->refresh();
  });
  // The first fill: until it runs, the error, success and placeholder blocks are all unhidden, and
  // the controller may already hold an outcome from before this panel was made.
  refresh();
}

DeveloperToolContent::~DeveloperToolContent() = default;

QWidget* DeveloperToolContent::buildUsageBox() {
  usageBox_ = new QFrame(this);
  usageBox_->setObjectName("i2cUsageBox");
  auto* column = new QVBoxLayout(usageBox_);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  auto* title = row();
  title->addWidget(icon("info", colors::kText, 20, usageBox_));
  usageTitle_ = styledLabel("I2C Command Usage", AppTheme::contentStyle().withWeight(600), usageBox_);
  title->addWidget(usageTitle_, 1);
  column->addLayout(title);
  usageLabel_ = new QLabel(usageText(), usageBox_);
  usageLabel_->setFont(monospaceFont(kMonospaceSize));
  // Lets the user select the examples and copy them into the input.
  usageLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  usageLabel_->setWordWrap(true);  // long lines break in a narrow column
  column->addWidget(usageLabel_);
  return usageBox_;
}

QWidget* DeveloperToolContent::buildInputRow() {
  auto* box = new QWidget(this);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(styledLabel("Command Input", AppTheme::contentStyle().withWeight(600), box));

  auto* line = row(nullptr, 12);
  input_ = new QPlainTextEdit(box);
  input_->setFont(monospaceFont(kMonospaceSize + 1));
  input_->setPlaceholderText(inputHint());
  // Tab moves the focus on instead of typing a tab character, so the keyboard can leave the field.
  input_->setTabChangesFocus(true);
  input_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Each edit fits the height again, including the clearing done by the Clear button.
  connect(input_, &QPlainTextEdit::textChanged, this, [this]() { fitInput(); });
  line->addWidget(input_, 1);

  auto* buttons = new QVBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(8);
  ButtonFactory::TextOptions runOptions;
  runOptions.width = 120;
  runOptions.height = 40;
  runOptions.leadingIcon = FontIcon::playArrow;
  run_ = ButtonFactory::createThemedTextButton([this]() { run(); }, "Run", runOptions, box);
  // A copy of the Run options, so both buttons have the same size and only the icon differs.
  ButtonFactory::TextOptions clearOptions = runOptions;
  clearOptions.leadingIcon = FontIcon::clear;
  // Empties the typed commands only; the results have their own button.
  clear_ = ButtonFactory::createThemedTextButton([this]() { input_->clear(); }, "Clear", clearOptions, box);
  buttons->addWidget(run_);
  buttons->addWidget(clear_);
  buttons->addStretch(1);
  line->addLayout(buttons);
  column->addLayout(line);
  // No textChanged has come yet, so the height for the empty field is set here.
  fitInput();
  return box;
}

// Builds the title row with its two buttons and a scroll area holding three blocks: error, success
// and placeholder. All three are made once and stay in the layout; refresh() only changes their
// texts and visibility.
QWidget* DeveloperToolContent::buildResults() {
  auto* box = new QWidget(this);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* title = row();
  title->addWidget(styledLabel("Execution Results", AppTheme::contentStyle().withWeight(600), box), 1);
  ButtonFactory::TextOptions copyOptions;
  copyOptions.width = 90;  // fixed widths: a width from the text alone may cut its last letters
  copyOptions.height = 30;
  copyOptions.leadingIcon = FontIcon::contentCopy;
  copy_ = ButtonFactory::createThemedTextButton([this]() { copyResults(); }, "Copy", copyOptions, box);
  ButtonFactory::TextOptions clearOptions;
  clearOptions.width = 120;
  clearOptions.height = 30;
  clearResults_ = ButtonFactory::createThemedTextButton([this]() { controller_->clearResult(); }, "Clear Results",
                                                        clearOptions, box);
  for (auto* button : {copy_, clearResults_}) {
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    title->addWidget(button);
  }
  column->addLayout(title);

  resultsBox_ = new QScrollArea(box);
  resultsBox_->setObjectName("i2cResultsBox");
  resultsBox_->setFixedHeight(kResultsHeight);
  // The content follows the width of the scroll area, so the wrapping labels break their lines
  // again when it changes. That is why the horizontal scroll bar can stay off.
  resultsBox_->setWidgetResizable(true);
  resultsBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab stops on the results, whose arrow and page keys scroll them: the mark goes around them.
  new FocusMarkRing(resultsBox_, [] { return argb(colors::kText); });
  // Made without a parent; setWidget() below gives it to the scroll area, which then owns it.
  auto* inner = new QWidget;
  auto* blocks = new QVBoxLayout(inner);
  blocks->setContentsMargins(12, 12, 12, 12);
  blocks->setSpacing(12);

  errorBlock_ = new QFrame(inner);
  errorBlock_->setObjectName("i2cErrorBlock");
  errorBlock_->setStyleSheet(
      "#i2cErrorBlock { background-color: rgba(244, 67, 54, 50); border: 1px solid rgba(244, 67, 54, 100);"
      " border-radius: 4px; }");
  auto* errorColumn = new QVBoxLayout(errorBlock_);
  errorColumn->setContentsMargins(8, 8, 8, 8);
  errorColumn->setSpacing(4);
  auto* errorTitle = row();
  errorTitle->addWidget(icon("error_outline", colors::kErrorRed, 16, errorBlock_));
  errorTitle->addWidget(styledLabel("Error", TextStyle{13, 600, argb(colors::kErrorRed)}, errorBlock_), 1);
  errorColumn->addLayout(errorTitle);
  errorLabel_ = styledLabel({}, TextStyle{12, 400, argb(colors::kErrorRed)}, errorBlock_);
  errorLabel_->setWordWrap(true);
  errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  errorColumn->addWidget(errorLabel_);
  blocks->addWidget(errorBlock_);

  successBlock_ = new QWidget(inner);
  auto* successColumn = new QVBoxLayout(successBlock_);
  successColumn->setContentsMargins(0, 0, 0, 0);
  successColumn->setSpacing(8);
  auto* successTitle = row();
  successTitle->addWidget(icon("check_circle", colors::kSuccessGreen, 18, successBlock_));
  successLabel_ = styledLabel("Success", TextStyle{14, 600, argb(colors::kSuccessGreen)}, successBlock_);
  successTitle->addWidget(successLabel_, 1);
  successColumn->addLayout(successTitle);
  resultLabel_ = new QLabel(successBlock_);
  resultLabel_->setFont(monospaceFont(kMonospaceSize));
  resultLabel_->setWordWrap(true);
  // Results are shown character by character; left to detect the format, the label could read text
  // with angle brackets as markup.
  resultLabel_->setTextFormat(Qt::PlainText);
  // Keyboard selection is allowed here as well, unlike in the usage and error labels.
  resultLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  successColumn->addWidget(resultLabel_);
  blocks->addWidget(successBlock_);

  placeholder_ = new QWidget(inner);
  placeholder_->setFixedHeight(kPlaceholderHeight);
  auto* placeholderColumn = new QVBoxLayout(placeholder_);
  placeholderColumn->setContentsMargins(0, 0, 0, 0);
  placeholderColumn->setSpacing(8);
  // This stretch and the one after the hint share the spare height, which centres the icon and
  // texts vertically.
  placeholderColumn->addStretch(1);
  placeholderColumn->addWidget(icon("code", colors::kBorderGrey, 40, placeholder_), 0, Qt::AlignHCenter);
  auto* nothing = styledLabel("No commands executed yet", TextStyle{14, 500, argb(colors::kBorderGrey)}, placeholder_);
  placeholderColumn->addWidget(nothing, 0, Qt::AlignHCenter);
  auto* hint = styledLabel("Enter an I2C command above and click Run", TextStyle{12, 400, argb(colors::kBorderGrey)},
                           placeholder_);
  placeholderColumn->addWidget(hint, 0, Qt::AlignHCenter);
  placeholderColumn->addStretch(1);
  blocks->addWidget(placeholder_);
  // Takes up the height left over, so short results stay at the top of the box.
  blocks->addStretch(1);

  resultsBox_->setWidget(inner);
  column->addWidget(resultsBox_);
  return box;
}

// Sets the input's height to its number of lines, within the bounds. A plain text edit's document
// layout gives its height in lines, not pixels, and counts wrapped lines too. One line gives 3,
// four give 4 and nine give 5; an empty field takes the full 5, leaving more room for the
// placeholder hint.
void DeveloperToolContent::fitInput() {
  const int lines = static_cast<int>(std::ceil(input_->document()->documentLayout()->documentSize().height()));
  visibleLines_ = input_->document()->isEmpty() ? kMaxInputLines : std::clamp(lines, kMinInputLines, kMaxInputLines);
  const QMargins margins = input_->contentsMargins();
  // Adds up the text lines, the document's margin above and below, the widget's margins and frame,
  // and 8 spare pixels. Three lines at a spacing of 16, with a document margin of 4, no contents
  // margins and a frame of 1, give 48 + 8 + 0 + 2 + 8 = 66.
  const int height = visibleLines_ * input_->fontMetrics().lineSpacing() +
                     2 * static_cast<int>(input_->document()->documentMargin()) + margins.top() + margins.bottom() +
                     2 * input_->frameWidth() + 8;
  input_->setFixedHeight(height);
}

void DeveloperToolContent::run() {
  // One run at a time: a press while commands execute is dropped, not queued.
  if (controller_->state().isExecuting) return;
  const QString text = input_->toPlainText().trimmed();
  // Input of nothing but spaces and line breaks is empty after trimming and starts nothing.
  if (text.isEmpty()) return;
  // The click handler does not wait for the commands; their outcome appears when refresh() next
  // reads the state.
  spawn(controller_->executeCommand(text.toStdString()));
}

// Copies what the state holds, not the label texts. An error wins over a result, as it does in the
// display: with lastError "timeout" the clipboard gets "Error: timeout", even if lastResult is
// set. With both empty, the clipboard keeps its content and no message appears.
void DeveloperToolContent::copyResults() {
  const I2CControllerState& state = controller_->state();
  const std::string text = state.lastError.empty() ? state.lastResult : "Error: " + state.lastError;
  if (text.empty()) return;
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
  SnackbarService::showSuccess(this, "Results copied to clipboard");
}

// Brings every widget that depends on the state up to date in one pass. It keeps nothing from the
// call before, so it can run at any time and any number of times with the same outcome.
void DeveloperToolContent::refresh() {
  const I2CControllerState& state = controller_->state();
  if (state.isExecuting) {
    run_->setButtonText("Executing...");
    run_->setLeadingIcon(std::nullopt);
    // The handler is removed for the length of a run, and the other branch sets it again. run()
    // checks isExecuting as well.
    run_->setOnPressed(nullptr);
  } else {
    run_->setButtonText("Run");
    run_->setLeadingIcon(FontIcon::playArrow);
    run_->setOnPressed([this]() { run(); });
  }

  // Copy and Clear Results show only when there is something to copy or clear, be it a result or
  // an error.
  const bool hasOutcome = !state.lastResult.empty() || !state.lastError.empty();
  copy_->setVisible(hasOutcome);
  clearResults_->setVisible(hasOutcome);

  errorLabel_->setText(QString::fromStdString(state.lastError));
  errorBlock_->setVisible(!state.lastError.empty());
  resultLabel_->setText(QString::fromStdString(state.lastResult));
  // A result counts as a success only without an error; when both are set, the error block shows
  // and this one stays hidden.
  successBlock_->setVisible(state.lastError.empty() && !state.lastResult.empty());
  placeholder_->setVisible(state.lastResult.empty());
}

}  // namespace kv
