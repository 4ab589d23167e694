// How long painting a form of 64 knobs, sliders and buttons takes, whole: far below the 50 ms tick.
#include <gtest/gtest.h>

#include <cstdio>

#include "GPRegion.h"
#include "GPTimer.h"
#include "NGLForm.h"
#include "NGLFormHost.h"
#include "NGLSelector.h"
#include "NGLSwitch.h"
#include "UIAPicture.h"
#include "nglTestSupport.h"
#include "support/pngWrite.h"
#include "support/tempDir.h"
#include "support/timeFactor.h"

// Builds a 512 x 256 form holding a grid of 64 widgets, alternating selectors and switches that
// both draw picture 1003 from the resource set 1000/1000, then times full-form paints against the
// 50 ms limit. One paint runs untimed, fifty more are averaged from the performance counter, and
// the last picture is saved as a PNG. The form lives in its own scope, so it is cleared and
// destroyed before the resources detach.
TEST(WidgetPaintBench, SixtyFourSelectorsAndSwitches) {
  FormHostListener resources;
  ASSERT_TRUE(resources.attach(1000, 1000));
  {
    Form form;
    form.setProvider(&resources);
    form.setSize({512, 256});
    form.layout();
    for (int i = 0; i < 64; ++i) {
      // Cells are 32 x 64 in rows of 16: i = 17 gives x 32, y 64.
      const int32_t x = (i % 16) * 32, y = (i / 16) * 64;
      if (i % 2 == 0) {
        Selector* s = new Selector;
        s->setId(i + 1);
        s->setRect({x + 2, y + 2, x + 30, y + 62});
        // Only every fourth widget (i = 0, 4, 8, …) gets frames mode, which is every other
        // selector.
        s->framesMode = uint8_t(i % 4 == 0);
        s->steps = 100;
        s->setPosition(float(i) / 64.0f);
        form.addWidget(s);
        s->setKnobPictureId(1003);
      } else {
        Switch* s = new Switch;
        s->setId(i + 1);
        s->setRect({x + 2, y + 2, x + 30, y + 26});
        form.addWidget(s);
        s->setBackgroundKind(kBackgroundFrame);
        s->setBackgroundPictureId(1003);
        s->setState(uint32_t(i % 3 == 0));
      }
    }
    Picture picture;
    picture.setSize(512, 256, false);
    Region all;
    all.setRect(0, 0, 512, 256);
    const double frequency = double(gpCounterFrequency());
    form.paint(picture, all);
    const int runs = 50;
    const int64_t start = gpReadCounter();
    for (int i = 0; i < runs; ++i) form.paint(picture, all);
    // Counter ticks divided by ticks per second give seconds; times 1000 over 50 runs gives ms per
    // paint: 500,000 ticks at 10 MHz makes 1 ms.
    const double ms = double(gpReadCounter() - start) / frequency * 1e3 / runs;
    std::printf("paint of 64 selectors and switches: %.3f ms\n", ms);
    MORVANE_EXPECT_TIME(EXPECT_LT(ms, 50.0));
    EXPECT_TRUE(pngWrite(testArtifactPath("ngl_widget_grid.png"), picture.pixels(), 512, 256));
    form.clear();
  }
  resources.detach();
}
