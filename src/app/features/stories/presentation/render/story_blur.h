#pragma once

class QImage;

namespace zelvo {

// A Gaussian blur of an 8-bit coverage image, as three box blurs each way.
void storyGaussianBlur(QImage& alpha8, double sigma);

}  // namespace zelvo
