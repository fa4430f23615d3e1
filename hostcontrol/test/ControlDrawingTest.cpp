// How the controls draw themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "hostcontrol/ControlDrawing.h"

namespace hostcontrol_test {
namespace {

using hostcontrol::RgbImage;

TEST(ControlDrawing, WhiteRectangleWithTheInscribedEllipse) {
    constexpr int w = 100;
    constexpr int h = 60;
    RgbImage image(w, h);
    hostcontrol::DrawControl(image);
    ASSERT_EQ(image.Bytes().size(), std::size_t{w * h * 3});

    const auto white = hostcontrol::kWhite;
    const auto black = hostcontrol::kBlack;
    struct Pixel {
        int x;
        int y;
        hostcontrol::Rgb colour;
    };
    for (const Pixel& p :
         {// the corners and the edges away from the ellipse lie outside it
          Pixel{0, 0, white}, Pixel{w - 1, 0, white}, Pixel{0, h - 1, white},
          Pixel{w - 1, h - 1, white}, Pixel{0, 10, white}, Pixel{20, 0, white},
          Pixel{w - 1, h - 10, white}, Pixel{w - 20, h - 1, white},
          // inside it
          Pixel{w / 2, h / 2, white}, Pixel{1, h / 2, white}, Pixel{w / 2, 1, white},
          // its outline touches the rectangle's edges at their middles
          Pixel{0, 29, black}, Pixel{0, 30, black}, Pixel{w - 1, 29, black},
          Pixel{w - 1, 30, black}, Pixel{49, 0, black}, Pixel{50, 0, black},
          Pixel{49, h - 1, black}, Pixel{50, h - 1, black}}) {
        EXPECT_EQ(image.At(p.x, p.y), p.colour) << p.x << "," << p.y;
    }

    // The outline is the ellipse (every black pixel within a pixel of it) and has no gap:
    // every row and every column meets it on both sides of the centre.
    const double cx = (w - 1) / 2.0;
    const double cy = (h - 1) / 2.0;
    std::vector<int> rowLeft(h), rowRight(h), colTop(w), colBottom(w);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const auto colour = image.At(x, y);
            if (colour == white) continue;
            ASSERT_EQ(colour, black) << x << "," << y;
            const double along = std::hypot((x - cx) / cx, (y - cy) / cy);
            const double reach = std::hypot(1.0 / cx, 1.0 / cy);
            EXPECT_LT(std::abs(along - 1.0), reach) << x << "," << y;
            ++(x < cx ? rowLeft : rowRight)[static_cast<std::size_t>(y)];
            ++(y < cy ? colTop : colBottom)[static_cast<std::size_t>(x)];
        }
    }
    for (int y = 0; y < h; ++y) {
        EXPECT_GT(rowLeft[static_cast<std::size_t>(y)], 0) << "row " << y;
        EXPECT_GT(rowRight[static_cast<std::size_t>(y)], 0) << "row " << y;
    }
    for (int x = 0; x < w; ++x) {
        EXPECT_GT(colTop[static_cast<std::size_t>(x)], 0) << "column " << x;
        EXPECT_GT(colBottom[static_cast<std::size_t>(x)], 0) << "column " << x;
    }
}

TEST(ControlDrawing, ThinAndEmptyImages) {
    for (const auto& [w, h] : {std::pair{0, 0}, {-3, 5}, {1, 1}, {1, 7}, {2, 9}, {9, 2}}) {
        RgbImage image(w, h);
        hostcontrol::DrawControl(image);
        ASSERT_EQ(image.Bytes().size(),
                  static_cast<std::size_t>(std::max(w, 0) * std::max(h, 0) * 3));
        for (int y = 0; y < image.Height(); ++y) {
            for (int x = 0; x < image.Width(); ++x)
                EXPECT_EQ(image.At(x, y), hostcontrol::kBlack) << w << "x" << h;
        }
    }
}

}  // namespace
}  // namespace hostcontrol_test
