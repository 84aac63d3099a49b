/*
 * Checks that references to scene objects and components, and the delegates and events built on
 * them, stay correct when their targets are destroyed. Listener notes the values it hears, and two
 * of its handlers change things in the middle of a raise: one unsubscribes itself, the other
 * destroys an object. Destruction waits for the end of a frame, so the tests call Destroy and then
 * RunFrame before they expect a handle to be dead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/Scene.hpp"

namespace crumb {
namespace {

class Listener : public Component {
public:
    void Hear(int value) { heard.push_back(value); }
    void HearAndLeave(int value) {
        heard.push_back(value);
        // Delegates compare by owner and method, so a freshly bound one finds the subscription and
        // none has to be stored. The event is still raising at this point.
        source->Remove(Delegate<void(int)>::Bind(this, &Listener::HearAndLeave));
    }
    void HearAndDestroy(int value) {
        heard.push_back(value);
        // The reference reads null once the victim is gone, so a later raise skips the destroy.
        if (victim) GetScene().Destroy(*victim);
    }
    std::vector<int> heard;
    // Must be set before HearAndLeave runs, which uses it unchecked.
    Event<int>* source = nullptr;
    Ref<GameObject> victim;
};

class HandlesTest : public testing::Test {
protected:
    Listener& MakeListener(const std::string& name) {
        return scene.CreateObject(name).AddComponent<Listener>();
    }
    Scene scene;
};

TEST_F(HandlesTest, RefReadsNullOnceItsTargetIsDestroyedAndItsSlotReused) {
    Listener& listener = MakeListener("a");
    Ref<Listener> ref(listener);
    Ref<GameObject> objectRef(listener.GetGameObject());
    EXPECT_EQ(ref.Get(), &listener);
    scene.Destroy(listener.GetGameObject());
    scene.RunFrame(0.01f);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(objectRef);
    // A new object may take the freed slot; the old handle must not see it.
    Listener& newcomer = MakeListener("b");
    EXPECT_FALSE(ref);
    EXPECT_EQ(Ref<Listener>(newcomer).Get(), &newcomer);
}

#if defined(__SANITIZE_ADDRESS__)
// Objects live in the scene's pool, not on the general heap: the pool must still let the address
// sanitizer catch a raw pointer kept past its object's destruction.
TEST(HandlesDeathTest, TheSanitizerReportsAUseOfADestroyedObject) {
    // The message matched is the one for memory marked by hand, as a pool does, not the one for
    // freed heap memory. The volatile local keeps the read from being optimized away.
    EXPECT_DEATH(
        {
            Scene scene;
            GameObject* object = &scene.CreateObject("gone");
            scene.Destroy(*object);
            scene.RunFrame(0.01f);
            [[maybe_unused]] volatile bool active = object->ActiveSelf();
        },
        "use-after-poison");
}
#endif

TEST_F(HandlesTest, DelegatesCompareByOwnerAndMethodAndDieWithTheirOwner) {
    Listener& a = MakeListener("a");
    Listener& b = MakeListener("b");
    using D = Delegate<void(int)>;
    EXPECT_EQ(D::Bind(&a, &Listener::Hear), D::Bind(&a, &Listener::Hear));
    EXPECT_FALSE(D::Bind(&a, &Listener::Hear) == D::Bind(&b, &Listener::Hear));
    EXPECT_FALSE(D::Bind(&a, &Listener::Hear) == D::Bind(&a, &Listener::HearAndLeave));

    D toA = D::Bind(&a, &Listener::Hear);
    toA(1);
    EXPECT_EQ(a.heard, std::vector<int>{1});
    int lambdaCalls = 0;
    // The lambda does not use the listener, but it is bound to it as owner and so goes quiet with
    // it.
    D lambda = D::Bind(&a, [&lambdaCalls](int) { ++lambdaCalls; });
    scene.Destroy(a.GetGameObject());
    scene.RunFrame(0.01f);
    EXPECT_FALSE(toA.IsAlive());
    toA(2);  // dropped, never called
    lambda(2);
    EXPECT_EQ(lambdaCalls, 0);
}

TEST_F(HandlesTest, EventRaisesInOrderAndSurvivesHandlersThatUnsubscribeOrDestroy) {
    Event<int> event;
    Listener& first = MakeListener("first");
    Listener& leaver = MakeListener("leaver");
    Listener& destroyer = MakeListener("destroyer");
    Listener& victim = MakeListener("victim");
    leaver.source = &event;
    destroyer.victim = victim.GetGameObject();
    event += Delegate<void(int)>::Bind(&first, &Listener::Hear);
    event += Delegate<void(int)>::Bind(&leaver, &Listener::HearAndLeave);
    event += Delegate<void(int)>::Bind(&destroyer, &Listener::HearAndDestroy);
    event += Delegate<void(int)>::Bind(&victim, &Listener::Hear);

    event.Raise(1);
    EXPECT_EQ(first.heard, std::vector<int>{1});
    EXPECT_EQ(leaver.heard, std::vector<int>{1});
    EXPECT_EQ(victim.heard, std::vector<int>{1});  // destruction is deferred
    // The frame between the raises carries out the destroy asked for in the first one, so the
    // victim misses the 2.
    scene.RunFrame(0.01f);
    event.Raise(2);
    EXPECT_EQ(first.heard, (std::vector<int>{1, 2}));
    EXPECT_EQ(leaver.heard, std::vector<int>{1});  // it left during the first raise
    EXPECT_EQ(event.Count(), 2u);                  // first and destroyer; the victim is gone

    event -= Delegate<void(int)>::Bind(&first, &Listener::Hear);
    event.Raise(3);
    EXPECT_EQ(first.heard, (std::vector<int>{1, 2}));
}

TEST_F(HandlesTest, HandlersAddedDuringARaiseWaitForTheNextOne) {
    Event<> event;
    int added = 0;
    Listener& owner = MakeListener("owner");
    // The outer handler adds another counter on each raise. The second raise runs the one added by
    // the first, while the one it adds itself has to wait, so the count is 1 and not 2.
    event += Delegate<void()>::Bind(&owner,
                                    [&] { event += Delegate<void()>::Unbound([&] { ++added; }); });
    event.Raise();
    EXPECT_EQ(added, 0);
    event.Raise();
    EXPECT_EQ(added, 1);
}

}  // namespace
}  // namespace crumb
