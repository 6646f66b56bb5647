#pragma once

#include <QImage>
#include <utility>

namespace zelvo {

// A Gaussian blur of an 8-bit coverage image, as three box blurs each way.
void storyGaussianBlur(QImage& alpha8, double sigma);

// The same blur of a coverage image that is edited a few rows at a time:
// only the rows an edit reaches are blurred again, to the values a whole
// blur gives.
class StoryBlurredCoverage {
 public:
  StoryBlurredCoverage(const QImage& alpha8, double sigma);

  // Rows [from, to) of the coverage are now those of alpha8 (the same size
  // as before). Returns the rows of image() that may have changed.
  std::pair<int, int> update(const QImage& alpha8, int from, int to);
  const QImage& image() const { return _blurred; }

 private:
  int _radius = 0;
  QImage _acrossRows;  // the passes along rows done, not yet down the columns
  QImage _blurred;
};

}  // namespace zelvo
