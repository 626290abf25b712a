/*
 * Exercises the small shared widgets by sending them input and reading back what they show: a
 * folding section, a hover tooltip, number typing, snack bars, an overlay dialog and the logos.
 * The fixture gives each test a provider scope and a bare window. A custom SVG logo reads its file
 * asynchronously, so the tests wait for the read to end before they judge a logo. The snack bar
 * tests replace the queue's scheduler, so a message ends when the test says so and not after real
 * time.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTimer>

#include "presentation/providers/custom_logo_svg_provider.h"
#include "presentation/widgets/common/expandable_section.h"
#include "presentation/widgets/common/logo_builder.h"
#include "presentation/widgets/common/number_input_filter.h"
#include "presentation/widgets/common/snackbar_service.h"
#include "presentation/widgets/dialogs/overlay_dialog.h"
#include "support/event_loop.h"
#include "support/file_bytes.h"
#include "support/held_logo_reader.h"
#include "support/hostile_files.h"
#include "widget_test_support.h"

#include "core/widgets/svg_helper.h"

namespace kv {
namespace {

// The custom SVG logo of `logo` once its file was read; null when it is none.
CustomSvgLogo* readCustomLogo(QWidget* logo) {
  // The logo can be the widget itself, as from buildCustomSvg, or sit deeper, as in the row from
  // buildLogo, so the cast is tried before the search.
  auto* custom = dynamic_cast<CustomSvgLogo*>(logo);
  if (!custom) custom = logo->findChild<CustomSvgLogo*>();
  // Null also stands for a read that did not end before waitUntil gave up, so callers assert on
  // the pointer before using it.
  if (!custom || !kvtest::waitUntil([&] { return !custom->isLoading(); })) return nullptr;
  return custom;
}

class CommonControlsTest : public ::testing::Test {
 protected:
  // Declared before the window, so it is built first and destroyed last: the providers outlive the
  // widgets in window_.
  kvtest::RootScope scope_;
  QWidget window_;
};

TEST_F(CommonControlsTest, ExpandableSectionTurnsItsTriangleAndHidesItsChild) {
  auto* child = new QLabel("content");
  auto* section = new ExpandableSection("Camera Status", child, true, std::nullopt, 18, {}, &window_);
  // isVisible() needs every ancestor to be shown as well, so the checks on the child mean nothing
  // before this call.
  window_.show();
  EXPECT_EQ(section->triangleIcon(), "arrow_drop_down");
  EXPECT_TRUE(child->isVisible());
  QTest::mouseClick(section->header(), Qt::LeftButton);
  EXPECT_FALSE(section->isExpanded());
  EXPECT_EQ(section->triangleIcon(), "arrow_right");
  EXPECT_FALSE(child->isVisible());
  QTest::mouseClick(section->header(), Qt::LeftButton);
  EXPECT_TRUE(child->isVisible());
}

TEST_F(CommonControlsTest, TooltipBoxShowsOnlyWhileTheIconIsHovered) {
  window_.resize(400, 200);
  auto* tooltip = CustomHoverTooltip::ospTooltip(&window_);
  tooltip->move(20, 50);
  window_.show();
  EXPECT_EQ(tooltip->size(), QSize(30, 30));
  EXPECT_EQ(tooltip->tooltipBox(), nullptr);
  kvtest::hover(tooltip);
  QWidget* box = tooltip->tooltipBox();
  ASSERT_NE(box, nullptr);
  // With the icon at (20, 50) the box belongs at (60, 46): 40 to the right leaves a gap of 10
  // behind the 30 wide icon, and its top sits 4 higher.
  EXPECT_EQ(box->pos(), QPoint(20 + 40, 50 - 4));
  // A box that took mouse events could draw the pointer off the icon and so end the hover that
  // keeps it up.
  EXPECT_TRUE(box->testAttribute(Qt::WA_TransparentForMouseEvents));
  kvtest::unhover(tooltip);
  EXPECT_EQ(tooltip->tooltipBox(), nullptr);
}

// "1920 x 1080" is drawn with the letter x: the typeface must not turn it into a "×".
TEST_F(CommonControlsTest, TextBetweenNumbersKeepsTheLetterX) {
  // Compares pixels, because the label's text() stays the same whatever glyphs the font puts in
  // its place.
  auto shown = [](const QString& text) {
    QLabel label(text);
    label.setFont(interFont(15, 500));
    label.adjustSize();
    return label.grab().toImage();
  };
  EXPECT_NE(shown("1920 x 1080"), shown(QString::fromUtf8("1920 \u00d7 1080")));
  EXPECT_NE(shown("640x480"), shown(QString::fromUtf8("640\u00d7480")));
}

TEST_F(CommonControlsTest, NumberFieldKeepsAPlausibleNumberWhileTyping) {
  struct Case {
    const char* typed;
    const char* shown;
    int caret;
  };
  // Keys arrive one at a time, so the filter sees each text in between. In "1.2.3" the second
  // point is dropped, which leaves four characters and the caret at 4. In "5-" the minus moves to
  // the front and the caret stays behind the digit, at 2. A lone "-" has to survive, or a negative
  // number could not be begun.
  const Case cases[] = {{"12a3", "123", 3}, {"1.2.3", "1.23", 4}, {"5-", "-5", 2}, {"-", "-", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // A stack object with a parent: it is destroyed at the end of each round and leaves window_
    // then, so the window does not delete it again.
    QLineEdit field(&window_);
    attachNumberInputFormatter(&field);
    window_.show();
    field.setFocus();
    QTest::keyClicks(&field, c.typed);
    EXPECT_EQ(field.text(), c.shown);
    EXPECT_EQ(field.cursorPosition(), c.caret);
  }
}

TEST_F(CommonControlsTest, SnackBarsAreQueuedRedGreenAndPlainAboveDialogs) {
  window_.resize(800, 600);
  window_.show();
  std::vector<std::function<void()>> pending;
  auto* host = SnackbarService::hostFor(&window_);
  // Takes the place of the timer: a message that comes up hands over its 2000 ms and the callback
  // that ends it, and the test runs the callback when it wants the next message.
  host->queue().setScheduler([&](int ms, std::function<void()> done) {
    EXPECT_EQ(ms, 2000);
    pending.push_back(std::move(done));
  });
  auto* inner = new QWidget(&window_);
  // The messages are sent from a child widget, so they also have to find the host of the window
  // around it.
  SnackbarService::showError(inner, "first");
  SnackbarService::showSuccess(inner, "second");
  SnackbarService::showMessage(inner, "third");
  EXPECT_EQ(SnackbarService::hostFor(inner), host);  // one queue per page
  ASSERT_TRUE(host->isVisible());
  EXPECT_EQ(host->label()->text(), "first");
  EXPECT_EQ(host->shownMessage()->background, argb(0xFFF44336));

  // A dialog opened while the bar shows stays below it.
  auto* dialog = new OverlayDialog(inner, true);
  dialog->open();
  const QPoint inBar = host->geometry().center();
  // childAt gives the deepest widget at the point, which can be the label inside the bar, so a
  // descendant of the host counts as the bar too.
  EXPECT_TRUE(kvtest::waitUntil([&] {
    QWidget* top = window_.childAt(inBar);
    return top == host || host->isAncestorOf(top);
  }));

  // Three messages but one callback: a message is scheduled when it comes up, not when it is
  // queued, so the count grows by one with each callback run.
  ASSERT_EQ(pending.size(), 1u);
  auto next = pending[0];
  next();
  EXPECT_EQ(host->label()->text(), "second");
  EXPECT_EQ(host->shownMessage()->background, argb(0xFF4CAF50));
  ASSERT_EQ(pending.size(), 2u);
  pending[1]();
  EXPECT_EQ(host->label()->text(), "third");
  EXPECT_EQ(host->shownMessage()->background, argb(0xFF323232));
  ASSERT_EQ(pending.size(), 3u);
  // After the third message nothing is queued, and the bar hides instead of staying up empty.
  pending[2]();
  EXPECT_FALSE(host->isVisible());
}

TEST_F(CommonControlsTest, FloatingBarIsDetachedFromTheBottomEdge) {
  window_.resize(800, 600);
  window_.show();
  auto* host = SnackbarService::hostFor(&window_);
  // Dropping the callback keeps the message up for the whole test.
  host->queue().setScheduler([](int, std::function<void()>) {});
  SnackbarService::showError(&window_, "floating", SnackBarBehavior::floating);
  // The window's last row is 599 (height 600), so a smaller bottom means a gap below the bar, and
  // a left edge above 0 means a gap beside it.
  EXPECT_LT(host->geometry().bottom(), 599);
  EXPECT_GT(host->geometry().left(), 0);
}

TEST_F(CommonControlsTest, OverlayDialogClosesOnAnOutsideClick) {
  window_.resize(800, 600);
  window_.show();
  auto* dialog = new OverlayDialog(&window_, true);
  // The panel has no content, so a minimum size gives it an area that a click can hit.
  dialog->panel()->setMinimumSize(200, 100);
  bool closed = false;
  QObject::connect(dialog, &OverlayDialog::closed, [&] { closed = true; });
  dialog->open();
  QTest::mouseClick(dialog->panel(), Qt::LeftButton);
  EXPECT_FALSE(closed);
  // The dialog widget also covers the surroundings of its panel, so a click near its corner counts
  // as outside.
  QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(closed);
}

TEST_F(CommonControlsTest, LogoPiecesByMode) {
  QTemporaryDir dir;
  const QString good = dir.filePath("good.svg");
  QFile(SvgHelper::assetPath("sv")).copy(good);
  QFile bad(dir.filePath("bad.svg"));
  bad.open(QIODevice::WriteOnly);
  bad.write("not an svg");
  bad.close();

  // The built widget has no parent, so the test owns and deletes it.
  std::unique_ptr<QWidget> logo(LogoBuilder::buildLogo(std::nullopt, std::nullopt, LogoMode::defaultLogo));
  EXPECT_NE(logo->findChild<QWidget*>("sv"), nullptr);
  EXPECT_NE(logo->findChild<QWidget*>("koviraviewer"), nullptr);
  EXPECT_EQ(logo->findChild<QWidget*>("logoDivider")->size(), QSize(1, 36));

  std::unique_ptr<QWidget> hidden(LogoBuilder::buildLogo(std::nullopt, std::nullopt, LogoMode::hide));
  EXPECT_EQ(hidden->findChild<QWidget*>("sv"), nullptr);
  EXPECT_NE(hidden->findChild<QWidget*>("koviraviewer"), nullptr);

  std::unique_ptr<QWidget> text(LogoBuilder::buildLogo(std::nullopt, QString("  ab "), LogoMode::customText));
  ASSERT_NE(text->findChild<TextLogo*>(), nullptr);
  EXPECT_EQ(text->findChild<TextLogo*>()->text(), "ab");
  // Text that is empty after trimming counts as none, and a fixed wording is shown instead.
  std::unique_ptr<QWidget> blank(LogoBuilder::buildCustomText(QString("  ")));
  EXPECT_EQ(static_cast<TextLogo*>(blank.get())->text(), "Custom Text");

  // Without a path there is nothing to read, so the result is the placeholder itself, while a file
  // that fails gives a CustomSvgLogo with the placeholder as its loadError().
  std::unique_ptr<QWidget> none(LogoBuilder::buildCustomSvg(std::nullopt));
  EXPECT_EQ(static_cast<SvgErrorPlaceholder*>(none.get())->message(), "No Custom SVG");
  std::unique_ptr<QWidget> broken(LogoBuilder::buildCustomSvg(bad.fileName()));
  CustomSvgLogo* brokenLogo = readCustomLogo(broken.get());
  ASSERT_NE(brokenLogo, nullptr);
  ASSERT_NE(brokenLogo->loadError(), nullptr);
  EXPECT_EQ(brokenLogo->loadError()->message(), "SVG Load Error");
  // A failed picture keeps the 260 by 60 of a loaded one, so the layout around it does not depend
  // on the outcome.
  EXPECT_EQ(brokenLogo->size(), QSize(260, 60));
  std::unique_ptr<QWidget> custom(LogoBuilder::buildCustomSvg(good));
  ASSERT_NE(readCustomLogo(custom.get()), nullptr);
  EXPECT_TRUE(readCustomLogo(custom.get())->isLoaded());
  EXPECT_EQ(readCustomLogo(custom.get())->loadError(), nullptr);
  EXPECT_EQ(custom->size(), QSize(260, 60));
}

TEST_F(CommonControlsTest, ACustomSvgThatIsNoDocumentIsNotRead) {
  QTemporaryDir dir;
  const QByteArray svg = kvtest::readFileBytes(SvgHelper::assetPath("sv"));
  ASSERT_FALSE(svg.isEmpty());
  // Keeps the FIFO helpers alive until the last file has been tried.
  std::vector<std::unique_ptr<kvtest::FifoWithWriter>> fifos;
  std::vector<kvtest::HostileFile> files = kvtest::makeHostileFiles(dir.path(), "svg", fifos);
  // Would draw if read: a FIFO fed a real picture, and one over the limit only by a comment.
  const QString fed = dir.filePath("fed.svg");
  fifos.push_back(std::make_unique<kvtest::FifoWithWriter>(fed, svg));
  files.push_back({"FIFO fed a picture", fed, ""});
  const QString large = dir.filePath("commented.svg");
  // The padding goes in front of the closing tag, as an XML comment of kMaxDocumentBytes
  // characters. The picture stays well formed, so its failure points to the size and not to the
  // content.
  const int close = static_cast<int>(svg.lastIndexOf("</svg>"));
  kvtest::writeFileBytes(large, svg.left(close) + "<!--" +
                                    QByteArray(static_cast<int>(BoundedDocumentReader::kMaxDocumentBytes), 'x') +
                                    "-->" + svg.mid(close));
  files.push_back({"picture over the limit", large, ""});
  for (const kvtest::HostileFile& file : files) {
    SCOPED_TRACE(file.what);
    std::unique_ptr<QWidget> logo(LogoBuilder::buildCustomSvg(file.path));
    // A null here means the logo was still loading when the wait ran out, as it would be if
    // opening a FIFO blocked the read.
    CustomSvgLogo* custom = readCustomLogo(logo.get());
    ASSERT_NE(custom, nullptr);
    EXPECT_FALSE(custom->isLoaded());
    ASSERT_NE(custom->loadError(), nullptr);
    EXPECT_EQ(custom->loadError()->message(), "SVG Load Error");
  }
}

TEST_F(CommonControlsTest, EveryLogoOfACustomSvgSharesOneReadOffTheWindowThread) {
  QTemporaryDir dir;
  const QString path = dir.filePath("logo.svg");
  ASSERT_TRUE(QFile(SvgHelper::assetPath("sv")).copy(path));
  kvtest::HeldLogoReader held;
  // Has to be in place before the first logo is built, since the logos get their documents through
  // this provider.
  scope_.container().overrideProvider(customLogoSvgProvider, [reader = held.reader()](Ref&) {
    return std::make_shared<CustomLogoSvgNotifier>(reader);
  });

  std::unique_ptr<QWidget> row(LogoBuilder::buildLogo(path, std::nullopt, LogoMode::customSvg));
  std::unique_ptr<QWidget> single(LogoBuilder::buildCustomSvg(path));
  auto* first = row->findChild<CustomSvgLogo*>();
  auto* second = dynamic_cast<CustomSvgLogo*>(single.get());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // While the file system holds the read, the window's thread goes on with its events.
  bool ranEvents = false;
  QTimer::singleShot(0, [&ranEvents] { ranEvents = true; });
  // Two logos of the same path are waiting by now, yet a single read is expected.
  ASSERT_TRUE(kvtest::waitUntil([&] { return ranEvents && held.waiting() == 1; }));
  EXPECT_FALSE(held.readOnWindowThread());
  EXPECT_TRUE(first->isLoading());
  EXPECT_TRUE(second->isLoading());
  EXPECT_NE(second->findChild<SvgLoadingIndicator*>(), nullptr);

  held.release();
  ASSERT_TRUE(kvtest::waitUntil([&] { return !first->isLoading() && !second->isLoading(); }));
  EXPECT_TRUE(first->isLoaded());
  EXPECT_TRUE(second->isLoaded());
  // A logo made later takes the read document at once.
  std::unique_ptr<QWidget> later(LogoBuilder::buildCustomSvg(path));
  auto* third = dynamic_cast<CustomSvgLogo*>(later.get());
  ASSERT_NE(third, nullptr);
  EXPECT_TRUE(third->isLoaded());
  // Awaiting the read document, as the logo dialog's OK does, leaves it whole for the logos made
  // after it (the window's logo).
  auto documents = scope_.container().read(customLogoSvgProvider);
  const CustomLogoSvgDocument awaited = kvtest::run(documents->load(path));
  EXPECT_EQ(awaited.status, CustomLogoSvgDocument::Status::loaded);
  std::unique_ptr<QWidget> afterOk(LogoBuilder::buildCustomSvg(path));
  auto* fourth = dynamic_cast<CustomSvgLogo*>(afterOk.get());
  ASSERT_NE(fourth, nullptr);
  EXPECT_TRUE(fourth->isLoaded()) << "the window's logo shows \"SVG Load Error\"";
  // Four logos and one awaited load came from a single read of the file.
  EXPECT_EQ(held.reads(), 1);
}

TEST_F(CommonControlsTest, TextLogoScalesDownInsteadOfWrapping) {
  // Ten wide letters do not fit into 100 pixels, so the scale drops below 1. With room to spare it
  // stops at 1: the text shrinks but is not enlarged.
  TextLogo logo("WWWWWWWWWW");
  logo.resize(100, 40);
  EXPECT_LT(logo.scale(), 1.0);
  logo.resize(2000, 200);
  EXPECT_DOUBLE_EQ(logo.scale(), 1.0);
}

}  // namespace
}  // namespace kv
