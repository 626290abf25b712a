/*
 * Checks SVG icons from loading to pixels: loadSvg gives a view object, its createWidget makes the
 * widget, and the tests render that widget onto a transparent image and look at what was drawn.
 * The helpers picture() and drawnIn() do the rendering and measuring, so that size, position and
 * colour can be checked without reference images. The rest covers the icon shown for a missing
 * asset, the list of icons that must exist, and the error and loading placeholders.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <memory>

#include "core/widgets/svg_helper.h"

namespace {

using kv::SvgHelper;
using kv::SvgIconWidget;

// The widget's picture on a transparent background.
QImage picture(QWidget& widget) {
  // Resizes the caller's widget to its size hint, so a size set earlier is lost.
  widget.resize(widget.sizeHint());
  QImage image(widget.size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  // DrawChildren alone leaves out the window background that render() draws by default, so pixels
  // the widget does not paint stay transparent.
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// The bounding box of the pixels drawn in (nearly) `color`, and whether any other colour shows.
struct Drawn {
  QRect box;
  bool otherColours = false;
};
// Skips pixels less than half opaque, which drops soft edges and faint backgrounds, and allows
// each channel to be off by up to 7 for rounding. The box starts as a null rectangle, so uniting
// it with the first matching pixel gives just that pixel; with no match it stays empty.
Drawn drawnIn(const QImage& image, const QColor& color) {
  Drawn drawn;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      QColor pixel = image.pixelColor(x, y);
      if (pixel.alpha() < 128) continue;
      bool same = std::abs(pixel.red() - color.red()) < 8 && std::abs(pixel.green() - color.green()) < 8 &&
                  std::abs(pixel.blue() - color.blue()) < 8;
      if (same) {
        drawn.box |= QRect(x, y, 1, 1);
      } else {
        drawn.otherColours = true;
      }
    }
  }
  return drawn;
}

TEST(SvgHelperTest, UncolouredViewsAreSharedAndColouredOnesAreNew) {
  auto first = SvgHelper::loadSvg("app_settings");
  auto second = SvgHelper::loadSvg("app_settings");
  // The same object is expected here, while two requests with the same colour give two objects.
  EXPECT_EQ(first.get(), second.get());
  auto red = SvgHelper::loadSvg("app_settings", QColor(Qt::red));
  auto red2 = SvgHelper::loadSvg("app_settings", QColor(Qt::red));
  EXPECT_NE(red.get(), red2.get());
  EXPECT_NE(red.get(), first.get());
  EXPECT_EQ(first->assetPath(), "assets/svg/app_settings.svg");
}

TEST(SvgHelperTest, UncolouredIconIgnoresTheGivenSizeAndFitsItsSpace) {
  // Without a colour the 40 and 80 are dropped, and the widget falls back to the icon's own 24 x
  // 24.
  auto view = SvgHelper::loadSvg("close", std::nullopt, 40, 80);
  EXPECT_FALSE(view->width().has_value());
  EXPECT_FALSE(view->height().has_value());
  std::unique_ptr<QWidget> widget(view->createWidget());
  EXPECT_EQ(widget->sizeHint(), QSize(24, 24));
  // Given more room it scales up at its own proportions.
  widget->resize(60, 30);
  QImage image(widget->size(), QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  widget->render(&image);
  Drawn drawn = drawnIn(image, Qt::white);
  // Fitting 24 x 24 into 60 x 30 scales by 30 / 24 = 1.25, so the 14 pixel drawing becomes about
  // 17.5 high. The scaled icon is 30 wide, with one pixel allowed for soft edges.
  EXPECT_GT(drawn.box.height(), 15);  // 14 at its own size
  EXPECT_LE(drawn.box.width(), 31);
  EXPECT_NEAR(drawn.box.center().x(), 30, 2);
}

TEST(SvgHelperTest, TintedIconIsDrawnInItsColourAtTheGivenSize) {
  const QColor tint(0xFFB5CCD8);
  auto view = SvgHelper::loadSvg("stop", tint, 30, 30);
  std::unique_ptr<QWidget> widget(view->createWidget());
  // With a colour the size is applied at creation, before any resize.
  EXPECT_EQ(widget->size(), QSize(30, 30));
  QImage image = picture(*widget);
  Drawn drawn = drawnIn(image, tint);
  EXPECT_FALSE(drawn.otherColours);
  EXPECT_GT(drawn.box.width(), 10);
  // The same icon without a colour keeps its own white.
  std::unique_ptr<QWidget> plain(SvgHelper::loadSvg("stop")->createWidget());
  EXPECT_FALSE(drawnIn(picture(*plain), Qt::white).otherColours);
  EXPECT_FALSE(drawnIn(picture(*plain), Qt::white).box.isEmpty());
}

TEST(SvgHelperTest, AMissingAssetShowsTheBrokenImageIcon) {
  struct Case {
    std::optional<QColor> color;
    std::optional<double> width, height;
    double iconSize;
    QColor iconColor;
  };
  // The icon size depends on the requested size: 40 x 30 gives 18, which is 0.6 of the shorter
  // side, and if either side is missing it is 24. Without a colour the icon is grey.
  const Case cases[] = {
      {QColor(Qt::red), 40, 30, 18, QColor(Qt::red)},
      {std::nullopt, std::nullopt, std::nullopt, 24, QColor(0xFF9E9E9E)},
      {QColor(Qt::blue), 40, std::nullopt, 24, QColor(Qt::blue)},
  };
  for (const auto& c : cases) {
    // The height comes before the width in this call.
    auto view = SvgHelper::loadSvg("no_such_icon", c.color, c.height, c.width);
    EXPECT_FALSE(view->isLoaded());
    std::unique_ptr<QWidget> widget(view->createWidget());
    auto* icon = qobject_cast<SvgIconWidget*>(widget.get());
    ASSERT_NE(icon, nullptr);
    if (c.width && c.height)
      widget->resize(int(*c.width), int(*c.height));
    else
      widget->resize(40, 40);
    EXPECT_TRUE(icon->showsError());
    EXPECT_DOUBLE_EQ(icon->errorIconRect().width(), c.iconSize);
    EXPECT_EQ(icon->errorIconColor(), c.iconColor);
    // What is painted is that icon, in that colour, inside its square.
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget->render(&image);
    Drawn drawn = drawnIn(image, c.iconColor);
    EXPECT_FALSE(drawn.box.isEmpty());
    EXPECT_FALSE(drawn.otherColours);
    // One pixel of slack on each side lets soft edges spill over the square.
    EXPECT_TRUE(icon->errorIconRect().toAlignedRect().adjusted(-1, -1, 1, 1).contains(drawn.box));
  }
}

TEST(SvgHelperTest, EveryIconOfTheShellIsThereAndDraws) {
  const char* names[] = {
      "loading_spinner",
      "broken_image",
      "error_outline",
      "app_settings",
      "widget_setup",
      "color_theme",
      "move_up",
      "move_down",
      "open_normal",
      "open_selected",
      "minimize",
      "full_screen",
      "normal_screen",
      "close",
      "directory",
      "camera_button",
      "camera_button_hovered",
      "camera_button_pressed",
      "grid",
      "grid_selected",
      "record-icon",
      "recording",
      "sv",
      "koviraviewer",
      "simulation8",
      "simulation4",
      "simulation2",
      "simulation1",
      "camera",
      "edit_profile",
      "tune",
      "watermark",
      "info",
      "check_box",
      "check_box_outline_blank",
      "play",
      "stop",
      "hourglass",
      "camera_capture",
      "file",
  };
  for (const char* name : names) {
    auto view = SvgHelper::loadSvg(name);
    // Loading a missing icon still returns a view, so isLoaded() has to be asked; the first
    // missing name ends the test.
    ASSERT_TRUE(view->isLoaded()) << name;
    EXPECT_FALSE(view->intrinsicSize().isEmpty()) << name;
    QImage image = view->pixmap(QSize(48, 48)).toImage();
    bool drawn = false;
    // Both loops stop at the first pixel that is not fully transparent.
    for (int y = 0; y < image.height() && !drawn; ++y)
      for (int x = 0; x < image.width() && !drawn; ++x) drawn = qAlpha(image.pixel(x, y)) > 0;
    EXPECT_TRUE(drawn) << name;
  }
}

TEST(SvgHelperTest, ErrorPlaceholderBoxAndText) {
  std::unique_ptr<QWidget> box(SvgHelper::createSvgErrorPlaceholder("SVG Load Error"));
  auto* placeholder = qobject_cast<kv::SvgErrorPlaceholder*>(box.get());
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(box->size(), QSize(260, 60));
  // 0.3 * 255 = 76.5 rounds to 77, the alpha also used for the grey box below.
  EXPECT_EQ(placeholder->background().alpha(), qRound(0.3 * 255));
  EXPECT_EQ(placeholder->displayedLines(), QStringList{"SVG Load Error"});
  // The background's alpha of 77 is under the limit of 128 in drawnIn(), so only the text counts
  // as drawn.
  QImage image = picture(*box);
  EXPECT_EQ(image.pixelColor(2, 2).alpha(), placeholder->background().alpha());
  EXPECT_FALSE(drawnIn(image, Qt::white).box.isEmpty());  // the white text

  // 200 characters are too many for two lines, so the text is cut and the second line ends in an
  // ellipsis.
  QString longText;
  for (int i = 0; i < 40; ++i) longText += "word ";
  std::unique_ptr<QWidget> grey(SvgHelper::createSvgErrorPlaceholder(longText.trimmed(), QColor(128, 128, 128, 77)));
  auto lines = qobject_cast<kv::SvgErrorPlaceholder*>(grey.get())->displayedLines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
  EXPECT_EQ(qobject_cast<kv::SvgErrorPlaceholder*>(grey.get())->background(), QColor(128, 128, 128, 77));
}

TEST(SvgHelperTest, LoadingPlaceholderCentresASmallRing) {
  std::unique_ptr<QWidget> box(SvgHelper::createLoadingPlaceholder(40, 30));
  box->show();
  auto* ring = box->findChild<kv::SvgLoadingIndicator*>();
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(box->size(), QSize(40, 30));
  EXPECT_EQ(ring->size(), QSize(16, 16));
  // QRect::center() rounds down, here to (19, 14), which puts the 16 x 16 ring at (12, 7).
  EXPECT_EQ(ring->geometry().center(), QRect(0, 0, 40, 30).center());
}

}  // namespace
