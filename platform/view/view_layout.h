// Where a picture goes on an area of the screen, and how big a window for it
// may be.
//
// The rule, on every backend: a whole multiple of the picture's size, with
// black borders, wherever the area holds twice the picture or more, since
// then every pixel becomes an even block; otherwise the largest size of the
// picture's aspect that fits. The scaler (picture_scaler.h) then averages
// areas, so a 1-pixel line stays as bright and as thick along its length.
#pragma once

struct ViewRect {
  int x, y, w, h;
};

// The picture's place, centred, on an area of areaWidth x areaHeight
// pixels; empty when either is empty.
ViewRect viewPlace(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight);

// The inside of a window for the picture on a desktop whose free part
// (without panels) is workWidth x workHeight and whose window frames take
// frameWidth x frameHeight: the picture's own size where that fits, else the
// largest of its aspect that does (at least 1 x 1).
ViewRect viewWindowFit(int pictureWidth, int pictureHeight, int workWidth, int workHeight, int frameWidth,
                       int frameHeight);
