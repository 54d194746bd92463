// The shader path of skinning: instead of deforming vertices on the CPU, the posed joint matrices go to the
// skinned-mesh program as uniforms, and the vertex shader blends each vertex from its joint attributes.
#pragma once

#include "animation/armature.h"

// Sends "bind_shape_matrix", then every joint of every tree (roots in order, each chain in order) to
// g_SkinnedProgram, which the draw path has made current. Nothing while g_SkinnedProgram is null.
void UploadArmature(ARMATURE* armature);
// "transformation_matrix[index]" := worldMatrix and "inverse_bind_matrix[index]" := inverseBindMatrix when
// 0 <= index < NUMERO_MAXIMO_JOINTS_POR_ARMATURE; then the children, first child then its siblings, whether
// the joint itself was sent or not.
void UploadJoint(ARMATURE_JOINT* joint);
