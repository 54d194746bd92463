// gen-hostile-documents DIR: writes the hostile documents of tests/hostile_documents.h at their worst into DIR
// (several megabytes, so they are not committed): the kinds that once made the import's work or memory grow far
// faster than the document. tools/check-hostile-documents.sh loads each with tarn-info in both import modes.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/hostile_documents.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: gen-hostile-documents DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const struct
    {
        const char* name;
        std::string text;
    } documents[] = {
        {"offset_overflow.dae", hostile::OffsetOverflow()},
        {"instance_node_amplification.dae", hostile::InstanceNodeAmplification(4096, 1000)},
        {"ear_clipping_worst_case.dae", hostile::EarClippingWorstCase(600, 512)},
        {"many_empty_geometries.dae", hostile::ManyEmptyGeometries(50000)},
        {"deep_chain_with_siblings.dae", hostile::DeepChainWithSiblings(1000, 500)},
        {"many_bindings.dae", hostile::ManyBindings(65536, 40)},
        {"many_bindings_of_a_triangle.dae", hostile::ManyBindings(3, 40000)},
        {"many_materials.dae", hostile::ManyMaterials(20000)},
        {"many_materials_one_image_id.dae", hostile::ManyMaterials(20000, true)},
        {"reference_chain.dae", hostile::ReferenceChain(100000)},
        {"many_long_animations.dae", hostile::ManyLongAnimations(2000, 120)},
        {"many_siblings.dae", hostile::ManySiblings(200000)},
        {"skin_joint_offset.dae", hostile::SkinWeights("-1", "1")},
        {"skin_influence_count.dae", hostile::SkinWeights("0", "2000000000")},
        {"skin_unknown_joints.dae", hostile::SkinOfUnknownJoints(1000000)},
    };
    for (const auto& document : documents)
    {
        std::ofstream out(dir / document.name, std::ios::binary);
        out << document.text;
        printf("%s: %zu bytes\n", (dir / document.name).c_str(), document.text.size());
    }
    return 0;
}
