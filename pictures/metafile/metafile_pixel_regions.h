#pragma once

#include "pictures/metafile/metafile_sink.h"

#include <QPolygonF>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QTransform>

#include <vector>

// Shapes as sets of whole canvas pixels, for clipping, region records and
// the records that compute pixels one by one.

// The box of logical units that Box names, whichever corners it gives.
QRectF NormalizedBox(const TGdiBox& Box);

// Canvas pixels of a box of any size: coordinates past what a canvas can
// have are cut before they become integers.
QRect PixelBounds(const QRectF& Box);

// The pixels of a polygon near Canvas (a band of the canvas's own size
// around it, so that moving a clip later still finds them): the polygon
// is cut there first, so a vast one costs no more than the canvas.
QRegion PolygonRegion(const QPolygonF& Polygon, const QRect& Canvas, Qt::FillRule Rule);

// The union of many regions, merged in pairs so that the cost grows with
// n log n rather than n squared.
QRegion UniteAll(std::vector<QRegion> Parts);

// Region's rectangles mapped by T onto whole canvas pixels: on an unturned
// mapping their corners round to the nearest pixel edge; a rectangle turned
// by T becomes the polygon it maps to, near Canvas.
QRegion MapRegion(const TGdiRegion& Region, const QTransform& T, const QRect& Canvas);
