// Corner vertices of the panorama's tiles: a cube of six squares, or 26
// tiles (18 squares, 8 triangles) around the viewer like a
// rhombicuboctahedron, each square covering 45 x 45 degrees.
#pragma once

#include "render/render.h"

// Turns count corners up by elevation (about x) and then right by azimuth
// (about y), degrees; u and v of the destination are left as they are.
// A = 90 turns the front (-z) to the right (+x); E = 90 lifts it to the zenith.
void RotateCorners(const rnd::TexturedVertex* source, rnd::TexturedVertex* destination,
                   int count, float azimuth, float elevation);

// Corners of every tile of a layout (tileCount 6 or 26, anything else
// builds nothing): positions and texture coordinates, with a the border as a
// fraction of the tile image and b the image as a fraction of the texture.
// The viewer draws these; the panorama builder renders its textures through
// the same corners, so both agree on every texel's direction.
void BuildLayoutCorners(int tileCount, float borderFraction, float imageFraction,
                        rnd::TexturedVertex (*corners)[4]);
