// How long a list refill of 32 rows (then a paint of the list) and the opening of a 200-item menu
// (placing and one paint) take: both far below the 50 ms tick.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "GPRegion.h"
#include "GPTimer.h"
#include "NGLForm.h"
#include "NGLFormHost.h"
#include "NGLItemMenu.h"
#include "NGLList.h"
#include "UIAPicture.h"
#include "nglTestSupport.h"
#include "support/timeFactor.h"

namespace {

// Counter ticks since start, divided by the frequency, give seconds; times 1e3 gives milliseconds,
// and dividing by runs gives the mean per run. For example, 5,000,000 ticks at 10 MHz over 50 runs
// give 0.5 s, which is 500 ms, or 10 ms per run.
double msSince(int64_t start, int runs) {
  return double(gpReadCounter() - start) / double(gpCounterFrequency()) * 1e3 / runs;
}

}  // namespace

TEST(ListMenuBench, RefillOf32RowsAndMenuOf200Items) {
  FormHostListener resources;
  ASSERT_TRUE(resources.attach(1000, 1000));
  Form::setDefaultColors(1001, 0xFFE6E6E6, 0xFF5C93D0, 0xFF5E5E5E, 0xFF141414, false);
  {
    Form form;
    form.setProvider(&resources);
    form.setSize({400, 205});
    form.layout();
    List* list = new List;
    list->setId(1);
    list->setRect({19, 46, 383, 186});
    list->cellStyle().setFontId(1001, nullptr, false);
    form.addWidget(list);
    list->setHideHeader(true);
    list->setSortable(false);
    list->setColumnWidth(0, 150);
    list->setColumnWidth(1, 150);
    list->setColumnWidth(2, 18);
    // The row strings are built once, outside the timed loops, so the timings cover the list's
    // work and not string formatting.
    std::string names[32], ports[32];
    for (int i = 0; i < 32; ++i) {
      names[i] = "Output " + std::to_string(i + 1);
      ports[i] = " " + std::to_string(i + 1) + ": Line out " + std::to_string(i + 1);
    }
    // Each call clears the list and adds 32 rows, so after any number of calls it holds exactly 32
    // rows, as the check after the loops expects. Only columns 0 and 1 get text.
    auto refill = [&] {
      list->clear();
      for (int i = 0; i < 32; ++i) {
        const int32_t r = list->addRow();
        list->setCell(r, 0, names[i].c_str(), nullptr);
        list->setCell(r, 1, ports[i].c_str(), nullptr);
      }
    };
    Picture picture;
    picture.setSize(400, 205, false);
    Region all;
    all.setRect(0, 0, 400, 205);
    // One untimed refill first, so that every timed refill also clears 32 existing rows.
    refill();
    const int runs = 50;
    int64_t start = gpReadCounter();
    for (int i = 0; i < runs; ++i) refill();
    const double refillMs = msSince(start, runs);
    start = gpReadCounter();
    // Each run pairs a refill with a paint of the whole form into the 400 x 205 picture.
    for (int i = 0; i < runs; ++i) {
      refill();
      form.paint(picture, all);
    }
    const double refillPaintMs = msSince(start, runs);
    ASSERT_EQ(list->rowCount(), 32);

    ItemMenu* menu = new ItemMenu;
    menu->setId(5556);
    form.addWidget(menu);
    // One item with id -1, then 199 ports with ids 0 to 198: 200 items in all.
    menu->addItem("- not connected -", nullptr, -1);
    for (int i = 1; i < 200; ++i) menu->addItem(("Port " + std::to_string(i)).c_str(), nullptr, i - 1);
    menu->setMaxHeight(200);
    start = gpReadCounter();
    for (int i = 0; i < runs; ++i) {
      // Each run opens, paints and then closes the menu tree, so every open starts from a closed
      // menu.
      menu->open(169, 60, nullptr, false, false);
      form.paint(picture, all);
      menu->closeTree();
    }
    const double menuMs = msSince(start, runs);
    std::printf("list refill of 32 rows: %.3f ms; with a paint of the form: %.3f ms\n", refillMs, refillPaintMs);
    std::printf("200-item menu opened and painted: %.3f ms\n", menuMs);
    // Only the refill-with-paint and menu times are bounded; the plain refill time is just
    // printed.
    MORVANE_EXPECT_TIME(EXPECT_LT(refillPaintMs, 50.0));
    MORVANE_EXPECT_TIME(EXPECT_LT(menuMs, 50.0));
  }
  resources.detach();
}
