// Node transforms of the COLLADA import: a node's `matrix` or its `translate`, `rotate` and `scale` elements
// become one column-major MATRIX4, and the top-level nodes of a Z-up document are turned into the engine's Y-up
// frame by U, the 90-degree Rotate about +X, which maps (x, y, z) to (x, z, -y). The extended import also reads
// X-up documents: their U is the -90-degree Rotate about +Z, which maps (x, y, z) to (-y, x, z).
#pragma once

#include "import/element.h"
#include "math/matrix.h"

// True while the open document is X-up and the extended import reads it (the default import refuses X-up).
bool DocumentIsXUp();
// A point or direction as written in the document, in the engine's Y-up frame: U applied to it (unchanged for a
// Y-up document).
VECTOR3 TurnedToYUp(const VECTOR3& v);
// Parses the element's text with ParseMatrixText.
void ReadNodeMatrix(ELEMENT matrixElement, bool convert, MATRIX4* destination);
// Reads 16 numbers written row by row into the column-major destination (the k-th number goes to index
// (k % 4) * 4 + k / 4); numbers missing from the stream leave their elements as they were. When convert is set
// and the document is Z-up (or X-up, extended), destination becomes U * destination.
void ParseMatrixText(NUMBER_STREAM& numbers, bool convert, MATRIX4* destination);
// Composes the node's direct `translate`, `rotate` (axis, degrees) and `scale` children, post-multiplied in
// document order, into destination, preceded by U when convert is set and the document is Z-up (or X-up). translation
// receives the values of the last `translate` as written ((0, 0, 0) without one). Missing numbers: a translate
// reads them as 0, a scale as 1, and a rotate without its four numbers is ignored.
void ComposeNodeTransform(ELEMENT node, bool convert, MATRIX4* destination, VECTOR3* translation);
// The angle to give the engine's Rotate for a document's `rotate` angle (degrees): as written in the default
// import, whose documents are authored for the engine's clockwise Rotate; negated in the extended import, since
// exporters write COLLADA's counter-clockwise (right-handed) sense. Animated rotate angles go through it too.
float RotateAngle(float documentDegrees);
// U when convert is set and the document is Z-up (or X-up, extended), else the identity.
struct DMATRIX4;
DMATRIX4 UpAxisTurn(bool convert);
// The node matrix of an imported model: its first `matrix` child when it has one, else the composed transform. The
// extended import composes every transform element in document order instead (import/transform_elements.h).
void ReadNodeTransform(ELEMENT node, bool convert, MATRIX4* destination);
