// The main of the GoogleTest programs that use pictures: like the programs,
// it installs the picture layer before anything else runs.
#include "pictures/picture_layer.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  InstallPictureLayer();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
