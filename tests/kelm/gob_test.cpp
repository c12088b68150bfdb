// Game objects: handles, attachment, deferred deletion, the object update
// and the calls into the game, including games that change the tree from
// inside a hook.
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kelm/klgobgm.h"
#include "kelm/klphys.h"
#include "scenefix.h"

namespace {

using GobTest = SceneTest;

TEST_F(GobTest, CreationFillsTheRecordAndTellsTheGameLast) {
  KLGOB* seen = nullptr;
  hooks.react = [&](const std::string& hook, KLGOB* gob) {
    // The handle is registered before the hook runs.
    if (hook == "created") seen = klGobFromHandle(gob->handle);
  };
  KLGOB* gob = klGobCreate("AVeryLongObjectName");
  ASSERT_NE(gob, nullptr);
  EXPECT_EQ(seen, gob);
  EXPECT_EQ(take(), Log{"created:AVeryLongObjectN"});
  EXPECT_EQ(gob->name, gob->nameBuf);
  EXPECT_EQ(strlen(gob->name), 16u);
  EXPECT_EQ(gob->orientation.w, 1);
  EXPECT_EQ(gob->parent, KLGOB_NONE);
  EXPECT_EQ(gob->tag, 255);
  EXPECT_EQ(gob->timer, 0);
  EXPECT_EQ(gob->flags, 0);
  EXPECT_EQ(gob->record, nullptr);
  EXPECT_EQ(klGobHandleMake(1, 0), gob->handle);
  EXPECT_EQ(klSceneGetGob(scene, 0), nullptr);  // in no scene until attached
}

TEST_F(GobTest, HandlesCarryAGenerationAboveTheSlot) {
  KLGOB* a = klGobCreate("a");
  KLGOB* b = klGobCreate("b");
  uint16_t gen, slot;
  klGobHandleSplit(b->handle, &gen, &slot);
  EXPECT_EQ(gen, 1);
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(klGobFromHandle(a->handle), a);
  EXPECT_EQ(klGobGetHandle(nullptr), KLGOB_NONE);

  klGobHandle old = a->handle;
  klGobDelete(a);
  EXPECT_EQ(klGobFromHandle(old), a);  // still live until the flush
  klGobFlushDeleted(scene);
  EXPECT_EQ(klGobFromHandle(old), nullptr);

  // The lowest free slot is taken again, with the next generation.
  KLGOB* c = klGobCreate("c");
  EXPECT_EQ(c->handle, klGobHandleMake(2, 0));
  EXPECT_EQ(klGobFromHandle(old), nullptr);
  EXPECT_EQ(klGobFromHandle(c->handle), c);

  const klGobHandle bad[] = {KLGOB_NONE, KLGOB_NONE2, klGobHandleMake(1, 2048), klGobHandleMake(1, 0xffff),
                             klGobHandleMake(3, 0), klGobHandleMake(0, 5), 0};
  for (klGobHandle h : bad) EXPECT_EQ(klGobFromHandle(h), nullptr) << std::hex << h;
}

TEST_F(GobTest, GenerationsWrapAndStaleHandlesStayDead) {
  klGobHandleSetGeneration(0, 65535);
  KLGOB* a = klGobCreate("a");
  EXPECT_EQ(a->handle, klGobHandleMake(0, 0));
  EXPECT_EQ(klGobFromHandle(klGobHandleMake(65535, 0)), nullptr);
  EXPECT_EQ(klGobHandleGetGeneration(0), 0);
  EXPECT_EQ(klGobHandleGetGeneration(-1), 0);
  EXPECT_EQ(klGobHandleGetGeneration(4096), 0);
  klGobHandleSetGeneration(4096, 7);  // out of range: ignored

  // A live slot keeps its generation and takes no other object.
  EXPECT_EQ(klGobHandleSetGeneration(0, 9), 0);
  EXPECT_EQ(klGobFromHandle(a->handle), a);
  KLGOB* b = klGobCreate("b");
  klGobHandle bHandle = b->handle;
  b->handle = a->handle;
  EXPECT_EQ(klGobHandleRestore(b), 0);
  EXPECT_EQ(klGobFromHandle(a->handle), a);
  b->handle = bHandle;

  // Save and load put an object back into the slot its handle names, of
  // the generation the slot has.
  klGobDelete(a);
  klGobFlushDeleted(scene);
  EXPECT_EQ(klGobHandleSetGeneration(0, 9), 1);
  KLGOB loaded{};
  for (klGobHandle wrong : {klGobHandleMake(9, 2048), klGobHandleMake(8, 0)}) {
    loaded.handle = wrong;
    EXPECT_EQ(klGobHandleRestore(&loaded), 0);
  }
  loaded.handle = klGobHandleMake(9, 0);
  EXPECT_EQ(klGobHandleRestore(&loaded), 1);
  EXPECT_EQ(klGobFromHandle(loaded.handle), &loaded);
  EXPECT_EQ(klGobHandleRestore(&loaded), 0);  // held now
  klGobInit();
}

// A handle travels through scripts as the float of its bits: no generation
// may make that a NaN (bits 7-14 all set), and each next one is used.
TEST_F(GobTest, GenerationsSkipThoseWhoseHandlesReadAsNaN) {
  struct Case {
    uint16_t before, next;
  };
  for (Case c : {Case{0x7F7E, 0x7F7F}, Case{0x7F7F, 0x8000}, Case{0xFF7E, 0xFF7F}, Case{0xFF7F, 0x0000},
                 Case{0x007F, 0x0080}}) {
    ASSERT_EQ(klGobHandleSetGeneration(3, c.before), 1);
    KLGOB* g = klGobCreate(nullptr);
    while (g && (g->handle & 0xffff) != 3) g = klGobCreate(nullptr);   // slots 0-2 fill first
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->handle >> 16, c.next) << std::hex << c.before;
    EXPECT_FALSE(std::isnan(std::bit_cast<float>(g->handle)));
    klGobDelete(g);
    klGobFlushDeleted(scene);
  }
  klGobInit();
}

TEST_F(GobTest, AFullTableCreatesNothing) {
  std::vector<KLGOB*> all;
  for (int i = 0; i < KLGOB_MAX_HANDLES; i++) all.push_back(klGobCreate("x"));
  take();
  EXPECT_EQ(klGobCreate("one too many"), nullptr);
  EXPECT_TRUE(take().empty());
  klGobDelete(all[700]);
  klGobFlushDeleted(scene);
  KLGOB* again = klGobCreate("again");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->handle & 0xffff, 700u);
}

TEST_F(GobTest, FindByNameIgnoresCaseAndSeesQueuedObjects) {
  KLGOB* a = klGobCreate("Door_01");
  KLGOB* b = klGobCreate("door_01");
  EXPECT_EQ(klGobFindByName("DOOR_01"), a->handle);
  EXPECT_EQ(klGobFindByName("door_0"), KLGOB_NONE);
  EXPECT_EQ(klGobFindByName(nullptr), KLGOB_NONE);
  klGobDelete(a);
  EXPECT_EQ(klGobFindByName("door_01"), a->handle);
  klGobFlushDeleted(scene);
  EXPECT_EQ(klGobFindByName("door_01"), b->handle);
}

TEST_F(GobTest, AttachMovesBetweenRootsParentsAndSlots) {
  KLGOB* p = make("p");
  KLGOB* q = make("q");
  KLGOB* c = make("c");
  EXPECT_EQ(rootNames(), (Log{"p", "q", "c"}));

  klGobAttach(scene, p, c, 2);
  EXPECT_EQ(rootNames(), (Log{"p", "q"}));
  EXPECT_EQ(childNames(p), Log{"c"});
  EXPECT_EQ(c->parent, p->handle);
  EXPECT_TRUE(c->flags & KLGOB_ONSLOT);
  EXPECT_EQ(c->parentSlot, 2);

  klGobAttach(scene, q, c, -1);
  EXPECT_EQ(childNames(p), Log{});
  EXPECT_EQ(childNames(q), Log{"c"});
  EXPECT_FALSE(c->flags & KLGOB_ONSLOT);

  // A slot needs a parent: at the root the slot flag is cleared.
  klGobAttach(scene, q, c, 1);
  klGobAttach(scene, nullptr, c, 3);
  EXPECT_EQ(rootNames(), (Log{"p", "q", "c"}));
  EXPECT_EQ(childNames(q), Log{});
  EXPECT_EQ(c->parent, KLGOB_NONE);
  EXPECT_FALSE(c->flags & KLGOB_ONSLOT);
}

TEST_F(GobTest, AttachUnderItselfOrADescendantIsRefused) {
  KLGOB* a = make("a");
  KLGOB* b = make("b", a);
  KLGOB* c = make("c", b);
  klGobAttach(scene, c, a, -1);
  klGobAttach(scene, a, a, -1);
  EXPECT_EQ(a->parent, KLGOB_NONE);
  EXPECT_EQ(rootNames(), Log{"a"});
  EXPECT_EQ(childNames(c), Log{});
  EXPECT_TRUE(klGobIsAncestor(a, c));
  EXPECT_TRUE(klGobIsAncestor(c, c));
  EXPECT_FALSE(klGobIsAncestor(c, a));
  EXPECT_FALSE(klGobIsAncestor(nullptr, a));
  klGobAttach(scene, nullptr, nullptr, -1);  // nothing to attach
}

TEST_F(GobTest, DeletionQueuesTheSubtreeAndTheFlushDestroysIt) {
  KLGOB* a = make("a");
  KLGOB* b = make("b", a);
  make("c", b);
  KLGOB* d = make("d", a);
  make("e");
  take();
  klGobDelete(a);
  klGobDelete(b);  // already queued: not twice
  EXPECT_TRUE(d->flags & KLGOB_DELETED);
  // Until the flush a deleted object is still updated.
  klSceneBuildLists(scene);
  klSceneUpdate(scene);
  EXPECT_EQ(take(), (Log{"think:a", "think:b", "think:c", "think:d", "think:e"}));
  klGobFlushDeleted(scene);
  EXPECT_EQ(take(), (Log{"destroyed:a", "destroyed:b", "destroyed:c", "destroyed:d"}));
  // The stale root goes the first time the roots are walked.
  EXPECT_EQ(scene->roots.count, 2);
  EXPECT_EQ(rootNames(), Log{"e"});
  EXPECT_EQ(scene->roots.count, 1);
}

TEST_F(GobTest, StaleChildrenAreDroppedWhereTheyAreMet) {
  KLGOB* p = make("p");
  KLGOB* a = make("a", p);
  make("b", p);
  make("c", p);
  klGobDelete(a);
  klGobFlushDeleted(scene);
  EXPECT_EQ(klGobGetChildCount(p), 3);  // stale entries counted
  EXPECT_EQ(klGobGetChild(p, 0)->name, std::string("b"));
  EXPECT_EQ(klGobGetChildCount(p), 2);
  EXPECT_EQ(klGobGetChild(p, 2), nullptr);
  EXPECT_EQ(klGobGetChild(p, -1), nullptr);
  EXPECT_EQ(klGobGetChild(nullptr, 0), nullptr);
}

TEST_F(GobTest, UpdateOrderOfASmallTree) {
  KLGOB* a = make("a");
  KLGOB* b = make("b", a);
  make("d", b);
  make("c", a);
  KLGOB* z = make("z");
  z->record = nullptr;  // no record: no think
  klGobSetTimer(b, 0.25f);
  klGobSetTimer(z, 0.125f);
  take();
  frame();
  EXPECT_EQ(take(), (Log{"think:a", "think:b", "think:d", "think:c", "timer:z"}));
  frame();
  EXPECT_EQ(take(), (Log{"think:a", "timer:b", "think:b", "think:d", "think:c"}));
  frame();
  EXPECT_EQ(take(), (Log{"think:a", "think:b", "think:d", "think:c"}));
  EXPECT_EQ(b->prevPosition.x, b->position.x);
}

TEST_F(GobTest, ATimerFiresOnceAndStaysExpired) {
  KLGOB* t = make("t");
  t->record = nullptr;
  klGobSetTimer(t, 0.5f);
  int fired = 0, firedAt = 0;
  hooks.react = [&](const std::string& hook, KLGOB*) {
    if (hook == "timer") fired++;
  };
  for (int f = 1; f <= 10; f++) {
    frame();
    if (fired && !firedAt) firedAt = f;
  }
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(firedAt, 4);
  EXPECT_LE(t->timer, 0);
}

TEST_F(GobTest, StasisStopsTheWholeSubtree) {
  KLGOB* a = make("a");
  KLGOB* b = make("b", a);
  make("c", b);
  make("d", a);
  klGobEnterStasis(b);
  EXPECT_TRUE(klGobIsStasis(klGobGetChild(b, 0)));
  EXPECT_FALSE(klGobIsStasis(a));
  EXPECT_FALSE(klGobIsStasis(nullptr));
  take();
  frame();
  EXPECT_EQ(take(), (Log{"think:a", "think:d"}));
  EXPECT_FALSE(b->flags & KLGOB_REGISTERED);
  klGobExitStasis(b);
  frame();
  EXPECT_EQ(take(), (Log{"think:a", "think:b", "think:c", "think:d"}));
  // A root in stasis: nothing of it.
  klGobEnterStasis(a);
  frame();
  EXPECT_TRUE(take().empty());
}

TEST_F(GobTest, PerKindListsAndCounters) {
  static klModelInstance noModel;  // an instance without a model resource
  KLGOB* a = make("a");
  KLGOB* b = make("b", a);
  KLGOB* c = make("c", b);
  KLGOB* d = make("d");
  a->flags |= KLGOB_FORCEFIELD;
  c->flags |= KLGOB_FORCEFIELD;
  b->physics = klGobPhysicsCreate();
  c->model = &noModel;
  klGobEnterStasis(d);
  klSceneBuildLists(scene);
  // Force fields are listed after their children.
  EXPECT_EQ(scene->forceFields.count, 2);
  EXPECT_EQ(klListGet(&scene->forceFields, 0), c->handle);
  EXPECT_EQ(klListGet(&scene->forceFields, 1), a->handle);
  EXPECT_EQ(scene->physicsList.count, 1);
  EXPECT_EQ(klListGet(&scene->physicsList, 0), b->handle);
  EXPECT_EQ(scene->objectModels.count, 1);
  EXPECT_EQ((KLGOB*)klListGet(&scene->objectModels, 0), c);
  EXPECT_EQ(scene->worldModels.count, 0);
  EXPECT_EQ(klListGet(&scene->modelList, 0), c->handle);
  EXPECT_EQ(scene->cameraList.count + scene->emitterList.count + scene->lightList.count, 0);
  EXPECT_EQ(scene->treesVisited, 3u);  // a, b, c; d's own stasis keeps it out
  EXPECT_EQ(scene->objectsRegistered, 3u);
  EXPECT_TRUE(c->flags & KLGOB_REGISTERED);
  EXPECT_FALSE(d->flags & KLGOB_REGISTERED);

  // Rebuilt from scratch every frame.
  a->flags &= ~KLGOB_FORCEFIELD;
  klSceneBuildLists(scene);
  EXPECT_EQ(scene->forceFields.count, 1);
  EXPECT_EQ(scene->physicsList.count, 1);

  // Created since the lists were built: registered by its first update.
  KLGOB* late = make("late", b);
  late->flags |= KLGOB_FORCEFIELD;
  klSceneUpdate(scene);
  EXPECT_TRUE(late->flags & KLGOB_REGISTERED);
  EXPECT_EQ(klListGet(&scene->forceFields, 1), late->handle);
  klGobPhysicsFree(b);
  c->model = nullptr;
}

// A flush takes what it destroys out of the lists built before it, so a
// draw between the flush and the next build (the save's picture) meets
// live objects only.
TEST_F(GobTest, AFlushLeavesNoDestroyedObjectInTheLists) {
  static klModelInstance noModel;
  KLGOB* a = make("a");
  KLGOB* b = make("b");
  a->model = &noModel;
  b->model = &noModel;
  klSceneBuildLists(scene);
  ASSERT_EQ(scene->objectModels.count, 2);
  a->model = nullptr;
  klGobDelete(a);
  klGobFlushDeleted(scene);
  ASSERT_EQ(scene->objectModels.count, 1);
  EXPECT_EQ((KLGOB*)klListGet(&scene->objectModels, 0), b);
  b->model = nullptr;
}

// Many objects go in one flush, some in the middle of the list: the rest
// keep their order, a destroy hook meets no freed object in the list, and
// an object that two scenes list leaves both.
TEST_F(GobTest, AFlushOfManyClosesTheListsInOrder) {
  static klModelInstance noModel;
  std::vector<KLGOB*> gobs;
  for (int i = 0; i < 8; i++) {
    gobs.push_back(make(("g" + std::to_string(i)).c_str()));
    gobs.back()->model = &noModel;
  }
  KLSCENE* other = klSceneCreate();
  klSceneBuildLists(scene);
  klGobRegisterTree(other, gobs[5]);
  ASSERT_EQ(scene->objectModels.count, 8);
  ASSERT_EQ(other->objectModels.count, 1);
  std::vector<KLGOB*> freed;
  int freedSeen = 0;
  hooks.react = [&](const std::string& hook, KLGOB* gob) {
    if (hook != "destroyed") return;
    for (klList* l : {&scene->objectModels, &other->objectModels})
      for (int i = 0; i < l->count; i++)
        for (KLGOB* f : freed) freedSeen += (KLGOB*)klListGet(l, i) == f;
    freed.push_back(gob);
  };
  for (int i : {1, 2, 5, 7}) {
    gobs[i]->model = nullptr;
    klGobDelete(gobs[i]);
  }
  klGobFlushDeleted(scene);
  EXPECT_EQ(freedSeen, 0);
  ASSERT_EQ(scene->objectModels.count, 4);
  int at = 0;
  for (int i : {0, 3, 4, 6}) EXPECT_EQ((KLGOB*)klListGet(&scene->objectModels, at++), gobs[i]);
  EXPECT_EQ(other->objectModels.count, 0);
  // The survivors still leave from their new places.
  gobs[4]->model = nullptr;
  klGobDelete(gobs[4]);
  klGobFlushDeleted(scene);
  ASSERT_EQ(scene->objectModels.count, 3);
  EXPECT_EQ((KLGOB*)klListGet(&scene->objectModels, 2), gobs[6]);
  for (int i : {0, 3, 6}) gobs[i]->model = nullptr;
  klSceneFree(other);
}

TEST_F(GobTest, ForceFieldsAreSummedThroughTheGame) {
  KLGOB* f1 = make("f1");
  KLGOB* f2 = make("f2");
  KLGOB* m = make("m");
  f1->flags |= KLGOB_FORCEFIELD;
  f2->flags |= KLGOB_FORCEFIELD;
  KLGOB* f3 = make("f3");
  f3->flags |= KLGOB_FORCEFIELD;
  klSceneBuildLists(scene);
  klGobDelete(f2);
  klGobFlushDeleted(scene);  // its entry goes stale and is skipped
  take();
  hooks.force = {1, 2, 3};
  fvector out = {9, 9, 9};
  klGobSumForceFields(scene, m, &out);
  EXPECT_EQ(take(), (Log{"force:f1:m", "force:f3:m"}));
  EXPECT_EQ(out.x, 2);
  EXPECT_EQ(out.z, 6);
}

TEST_F(GobTest, SetTransformResetsTheHistory) {
  KLGOB* g = make("g");
  fvector p = {1, 2, 3};
  quaternion q;
  QuatFromEuler(&q, 0.5f, 0, 0);
  klGobSetTransform(g, &p, &q);
  EXPECT_TRUE(VectorEqual(&g->prevPosition, &p));
  EXPECT_TRUE(VectorEqual(&g->preMovePosition, &p));
  EXPECT_EQ(g->prevOrientation.z, q.z);
}

// The game changes the tree from inside its hooks.

TEST_F(GobTest, ObjectsCreatedAttachedAndDeletedDuringThink) {
  KLGOB* a = make("a");
  KLGOB* b = make("b", a);
  KLGOB* c = make("c", a);
  make("r");
  hooks.react = [&](const std::string& hook, KLGOB* gob) {
    if (hook != "think") return;
    if (gob == a) {
      make("new", a);     // appended to the children being walked
      klGobDelete(c);     // deferred: still updated this frame
    }
    if (gob == b) klGobAttach(scene, nullptr, b, -1);  // moves itself to the roots
  };
  take();
  frame();
  hooks.react = nullptr;
  // b left a's children while being updated: the walk goes on with c, which
  // took b's place; b is met again among the roots.
  EXPECT_EQ(take(), (Log{"think:a", "created:new", "think:b", "think:c", "think:new", "think:r", "think:b"}));
  frame();
  EXPECT_EQ(take(), (Log{"destroyed:c", "think:a", "think:new", "think:r", "think:b"}));
}

TEST_F(GobTest, HooksInsideTheFlush) {
  KLGOB* a = make("a");
  KLGOB* other = make("other");
  KLGOB* born = nullptr;
  hooks.react = [&](const std::string& hook, KLGOB* gob) {
    if (hook != "destroyed" || gob != a) return;
    born = make("born");
    klGobDelete(other);         // destroyed in the same flush
    klGobFlushDeleted(scene);   // a nested flush does nothing
  };
  klGobDelete(a);
  take();
  klGobFlushDeleted(scene);
  hooks.react = nullptr;
  EXPECT_EQ(take(), (Log{"destroyed:a", "created:born", "destroyed:other"}));
  EXPECT_EQ(klGobFromHandle(born->handle), born);
  EXPECT_EQ(rootNames(), Log{"born"});
}

TEST_F(GobTest, ResetDuringAWalkWaitsForTheWalkToEnd) {
  KLGOB* a = make("a");
  make("b", a);
  make("c");
  hooks.react = [&](const std::string& hook, KLGOB* gob) {
    if (hook == "think" && gob == a) klSceneReset(scene);
  };
  take();
  klSceneBuildLists(scene);
  klSceneUpdate(scene);
  hooks.react = nullptr;
  // The walk of a's subtree goes on over live objects; the roots are gone.
  EXPECT_EQ(take(), (Log{"think:a", "think:b"}));
  EXPECT_TRUE(a->flags & KLGOB_DELETED);
  klGobFlushDeleted(scene);
  EXPECT_EQ(take(), (Log{"destroyed:a", "destroyed:b", "destroyed:c"}));
}

TEST_F(GobTest, ObjectsCreatedAndDeletedDuringTheForceFieldWalk) {
  KLGOB* f1 = make("f1");
  KLGOB* f2 = make("f2");
  KLGOB* m = make("m");
  f1->flags |= KLGOB_FORCEFIELD;
  f2->flags |= KLGOB_FORCEFIELD;
  klSceneBuildLists(scene);
  hooks.react = [&](const std::string& hook, KLGOB* gob) {
    if (hook != "force" || gob != f1) return;
    klGobDelete(f2);
    for (int i = 0; i < 40; i++) make("spawn")->flags |= KLGOB_FORCEFIELD;
    klSceneBuildLists(scene);  // the walked list is rebuilt under the walk
  };
  take();
  fvector out;
  klGobSumForceFields(scene, m, &out);
  hooks.react = nullptr;
  Log forces;
  for (const std::string& e : take())
    if (e.rfind("force:", 0) == 0) forces.push_back(e);
  // f1, then the rebuilt list from index 1 on: f2 (queued, still live) and the spawns.
  ASSERT_EQ(forces.size(), 42u);
  EXPECT_EQ(forces[0], "force:f1:m");
  EXPECT_EQ(forces[1], "force:f2:m");
  EXPECT_EQ(forces[41], "force:spawn:m");
}

TEST_F(GobTest, ACycleInBadDataEndsTheWalks) {
  KLGOB* a = make("a");
  KLGOB* b = make("b", a);
  // What a corrupt save could produce: a is listed as b's child.
  klGobAddChild(b, a);
  a->parent = b->handle;
  EXPECT_FALSE(klGobIsStasis(a));
  EXPECT_FALSE(klGobIsAncestor(klGobCreate("x"), a));
  hooks.react = nullptr;
  klGobUpdate(scene, a);
  klGobRegisterTree(scene, a);
  klGobHandle hb = b->handle;
  klGobDelete(a);
  klGobFlushDeleted(scene);
  EXPECT_EQ(klGobFromHandle(hb), nullptr);
}

TEST_F(GobTest, AChildListedUnderAnotherParentKeepsItsOwnChainsStasis) {
  KLGOB* a = make("a");
  KLGOB* owner = make("owner");
  KLGOB* c = make("c", owner);
  klGobAddChild(a, c);  // bad data: c also sits in a's children, its parent is owner
  c->flags |= KLGOB_FORCEFIELD;
  klGobEnterStasis(owner);
  klSceneBuildLists(scene);
  EXPECT_EQ(scene->forceFields.count, 0);
  EXPECT_FALSE(c->flags & KLGOB_REGISTERED);
  klGobExitStasis(owner);
  klSceneBuildLists(scene);
  // Reached through a and through owner alike.
  EXPECT_EQ(scene->forceFields.count, 2);
  EXPECT_EQ(klListGet(&scene->forceFields, 0), c->handle);
}

}  // namespace
