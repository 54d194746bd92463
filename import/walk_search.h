// What lies below the elements of the node walk, found once per element and load: the first instance_geometry
// (breadth-first), and whether an importable geometry or a skin controller can be reached, in the extended import
// also through instance_node references. The walk asks these of every node and of every node's ancestors, so a
// search of the whole subtree each time would make a deep tree cost the square of its size.
#pragma once

#include "import/element.h"

// Forgets every answer: the elements of the previous document are gone. Called when a document is opened.
void ForgetWalkSearches();
// The first instance_geometry below element in breadth-first order (DescendantElement's answer); null when none.
ELEMENT FirstGeometryBelow(ELEMENT element);
// The extended import's question: true when an instance_geometry whose geometry is importable lies below element,
// also through instance_node references (the node referred to stands in the reference's place).
bool ImportableGeometryBelow(ELEMENT element);
// True when an instance_controller lies below element, looking through references as above.
bool ControllerBelow(ELEMENT element);
// IsImportableGeometry (document.h) of an instance, decided once per geometry and load.
bool GeometryImportable(ELEMENT instance);
