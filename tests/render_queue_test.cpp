// The render queue: which list an item joins, the seven sort orders against the active camera, and clearing
// without giving back the reserved room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/render_queue.h"
#include "scene/camera.h"
#include "scene/scene_globals.h"
#include "tests/gl_test_support.h"

namespace
{
// Camera at (1, 2, 3) and items identified by their alpha.
class RenderQueueTest : public ::testing::Test
{
protected:
    CAMERA3D* camera = nullptr;
    MATERIAL materials[3];
    SUBMESH submeshes[3];

    void SetUp() override
    {
        EnsureGlWindow();
        camera = new CAMERA3D;
        camera->matrix.m[12] = 1.0f;
        camera->matrix.m[13] = 2.0f;
        camera->matrix.m[14] = 3.0f;
        g_ActiveCamera = camera;
        for (int i = 0; i < 3; ++i)
        {
            submeshes[i].material = nullptr;
        }
    }
    void TearDown() override
    {
        for (SUBMESH& submesh : submeshes)
        {
            submesh.material = nullptr; // the materials belong to the fixture, not to the parts
        }
        g_ActiveCamera = nullptr;
        delete camera;
    }

    // An item at the camera's position plus offset; tag goes into alpha so the order can be read back.
    static RENDER_ITEM Item(float tag, float dx, float dy, float dz, SHADER_PROGRAM* program, SUBMESH* submesh)
    {
        RENDER_ITEM item{};
        item.drawProperties.alpha = tag;
        SetIdentity(&item.worldMatrix);
        item.program = program;
        item.submesh = submesh;
        item.position = {1.0f + dx, 2.0f + dy, 3.0f + dz, 1.0f};
        return item;
    }

    static std::vector<float> Tags(const std::vector<RENDER_ITEM>& list)
    {
        std::vector<float> tags;
        for (const RENDER_ITEM& item : list)
        {
            tags.push_back(item.drawProperties.alpha);
        }
        return tags;
    }
};

SHADER_PROGRAM* FakeProgram(uintptr_t address)
{
    return reinterpret_cast<SHADER_PROGRAM*>(address);
}
} // namespace

TEST_F(RenderQueueTest, EachModeOrdersItsOwnKey)
{
    for (int i = 0; i < 3; ++i)
    {
        submeshes[i].material = &materials[i];
    }
    // Distances 3, 5, 1 from the camera; along z they are 3, 0.5, 1 away (the x offset makes the two orders
    // differ). Program and material addresses give two more orders; every order differs from queue order.
    std::vector<RENDER_ITEM> queued = {
        Item(3, 0.0f, 0.0f, 3.0f, FakeProgram(0x2000), &submeshes[2]),
        Item(5, 4.9749372f, 0.0f, 0.5f, FakeProgram(0x3000), &submeshes[1]),
        Item(1, 0.0f, 0.0f, -1.0f, FakeProgram(0x1000), &submeshes[0]),
    };
    struct CASE
    {
        int32_t mode;
        std::vector<float> tags;
    };
    const CASE cases[] = {
        {0, {3, 5, 1}}, {1, {5, 3, 1}}, {2, {1, 3, 5}}, {3, {3, 1, 5}},  {4, {5, 1, 3}},
        {5, {1, 3, 5}}, {6, {1, 5, 3}}, {7, {3, 5, 1}}, {-1, {3, 5, 1}},
    };
    for (const CASE& c : cases)
    {
        std::vector<RENDER_ITEM> list = queued;
        SortItems(&list, c.mode);
        EXPECT_EQ(Tags(list), c.tags) << "mode " << c.mode;
    }
}

// The parts of one model share a position, so the distance sorts meet many equal keys. The rule: every item once,
// each one no nearer (far to near: no farther) than the one before it by its mode's key, items with equal keys in
// any order among themselves, and an item whose key is NaN (a position read from a broken document) as the
// farthest of all.
TEST_F(RenderQueueTest, DistanceSortsFollowTheirRuleWithTiesInAnyOrder)
{
    std::vector<RENDER_ITEM> queued;
    for (int i = 0; i < 200; ++i)
    {
        // 200 items on 13 distinct positions, some of them NaN.
        const float offset = float((i * 7) % 13) - 6.0f;
        queued.push_back(Item(float(i), offset, 0.5f * offset, i % 29 == 0 ? std::nanf("") : 1.0f, nullptr, nullptr));
    }
    const double cx = 1.0, cy = 2.0, cz = 3.0;
    // The keys in double precision, NaN as infinity.
    auto squared = [=](const RENDER_ITEM& item)
    {
        const double dx = cx - item.position.x, dy = cy - item.position.y, dz = cz - item.position.z;
        const double d = dx * dx + dy * dy + dz * dz;
        return std::isnan(d) ? INFINITY : d;
    };
    auto depth = [=](const RENDER_ITEM& item)
    {
        const double d = std::fabs(cz - item.position.z);
        return std::isnan(d) ? INFINITY : d;
    };
    std::vector<float> allTags = Tags(queued);
    std::sort(allTags.begin(), allTags.end());
    for (int32_t mode = 1; mode <= 4; ++mode)
    {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const bool farFirst = mode == 1 || mode == 3;
        auto key = [&](const RENDER_ITEM& item) { return mode <= 2 ? squared(item) : depth(item); };
        std::vector<RENDER_ITEM> sorted = queued;
        SortItems(&sorted, mode);
        std::vector<float> tags = Tags(sorted);
        std::sort(tags.begin(), tags.end());
        EXPECT_EQ(tags, allTags);
        for (size_t i = 1; i < sorted.size(); ++i)
        {
            const double before = key(sorted[i - 1]), after = key(sorted[i]);
            EXPECT_TRUE(farFirst ? before >= after : before <= after)
                << "items " << sorted[i - 1].drawProperties.alpha << " (" << before << ") then "
                << sorted[i].drawProperties.alpha << " (" << after << ")";
        }
    }
}

TEST_F(RenderQueueTest, DistanceIsMeasuredFromTheActiveCameraMatrix)
{
    // The camera's position field is not what counts; its matrix translation is.
    camera->position = {100.0f, 100.0f, 100.0f};
    std::vector<RENDER_ITEM> list = {Item(2, 2.0f, 0.0f, 0.0f, nullptr, &submeshes[0]),
                                     Item(1, 0.0f, -1.0f, 0.0f, nullptr, &submeshes[0]),
                                     Item(4, 0.0f, 0.0f, 4.0f, nullptr, &submeshes[0])};
    SortItems(&list, kSortNearToFar);
    EXPECT_EQ(Tags(list), (std::vector<float>{1, 2, 4}));
    camera->matrix.m[14] = 7.0f; // now the third item sits on the camera
    SortItems(&list, kSortNearToFar);
    EXPECT_EQ(Tags(list), (std::vector<float>{4, 1, 2}));
}

TEST_F(RenderQueueTest, ItemsGoToTheTransparentListByAlphaOrMaterial)
{
    RENDER_QUEUE queue;
    EXPECT_EQ(queue.opaqueSortMode, 2);
    EXPECT_EQ(queue.transparentSortMode, 1);
    materials[1].hasAlpha = true;
    submeshes[0].material = &materials[0];
    submeshes[1].material = &materials[1];

    QueueItem(&queue, Item(1.0f, 0, 0, 0, nullptr, &submeshes[0]));
    QueueItem(&queue, Item(0.5f, 0, 0, 0, nullptr, &submeshes[0]));
    QueueItem(&queue, Item(1.0f, 0, 0, 0, nullptr, &submeshes[1]));
    QueueItem(&queue, Item(1.0f, 0, 0, 0, nullptr, &submeshes[2])); // no material
    EXPECT_EQ(queue.opaqueItems.size(), 2u);
    ASSERT_EQ(queue.transparentItems.size(), 2u);
    EXPECT_EQ(queue.transparentItems[0].drawProperties.alpha, 0.5f);
    EXPECT_EQ(queue.transparentItems[1].submesh, &submeshes[1]);
}

TEST_F(RenderQueueTest, ClearKeepsTheRoom)
{
    RENDER_QUEUE queue;
    EXPECT_GE(queue.opaqueItems.capacity(), 15u);
    EXPECT_GE(queue.transparentItems.capacity(), 15u);
    for (int i = 0; i < 40; ++i)
    {
        QueueItem(&queue, Item(1.0f, 0, 0, 0, nullptr, &submeshes[0]));
        QueueItem(&queue, Item(0.5f, 0, 0, 0, nullptr, &submeshes[0]));
    }
    const RENDER_ITEM* opaqueBlock = queue.opaqueItems.data();
    const size_t room = queue.opaqueItems.capacity();
    ClearQueue(&queue);
    EXPECT_TRUE(queue.opaqueItems.empty());
    EXPECT_TRUE(queue.transparentItems.empty());
    EXPECT_EQ(queue.opaqueItems.capacity(), room);
    for (int i = 0; i < 40; ++i)
    {
        QueueItem(&queue, Item(1.0f, 0, 0, 0, nullptr, &submeshes[0]));
    }
    EXPECT_EQ(queue.opaqueItems.data(), opaqueBlock); // refilled without a new allocation
}
