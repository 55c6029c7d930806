/*
 * Checks which view findButton picks from small hand-built view trees. Box is a plain container
 * and Knob a button that can hold children too, so the trees can nest either kind; results are
 * compared by pointer, which tells one button from another.
 */
#include "tvsender/button_search.h"

#include <gtest/gtest.h>

namespace tvsender {
namespace {

struct Box : platform::View {
  std::vector<std::shared_ptr<platform::View>> children;
  explicit Box(std::vector<std::shared_ptr<platform::View>> c = {}) : children(std::move(c)) {}
  std::vector<std::shared_ptr<platform::View>> subviews() const override { return children; }
};

struct Knob : platform::Button {
  std::vector<std::shared_ptr<platform::View>> children;
  std::vector<std::shared_ptr<platform::View>> subviews() const override { return children; }
  void performClick() override {}
};

// A subclass of a button is a button too.
struct FancyKnob : Knob {};

TEST(FindButton, DepthFirstInViewOrder) {
  auto deep = std::make_shared<Knob>();
  auto later = std::make_shared<Knob>();
  // `deep` sits three levels down in the second child and `later` one level down in the third. A
  // level-by-level search would return `later`, so expecting `deep` pins the depth-first order.
  auto tree = std::make_shared<Box>(std::vector<std::shared_ptr<platform::View>>{
      std::make_shared<Box>(),
      std::make_shared<Box>(std::vector<std::shared_ptr<platform::View>>{std::make_shared<Box>(
          std::vector<std::shared_ptr<platform::View>>{deep})}),
      later});
  EXPECT_EQ(findButton(tree), deep);

  // The view itself comes first, before anything inside it.
  auto outer = std::make_shared<Knob>();
  // The inner button makes a search that looks at children before the view itself fail here.
  outer->children = {std::make_shared<Knob>()};
  EXPECT_EQ(findButton(outer), outer);

  auto fancy = std::make_shared<FancyKnob>();
  EXPECT_EQ(findButton(std::make_shared<Box>(std::vector<std::shared_ptr<platform::View>>{fancy})), fancy);

  // A tree without a button, and below it a null view, both give null.
  EXPECT_EQ(findButton(std::make_shared<Box>(std::vector<std::shared_ptr<platform::View>>{
                std::make_shared<Box>(), std::make_shared<Box>()})),
            nullptr);
  EXPECT_EQ(findButton(nullptr), nullptr);
}

}  // namespace
}  // namespace tvsender
