// Talvex.def exports CTalvex's constructor under the name MSVC gives it. An
// MSVC x64 constructor returns `this`, which the Itanium one that g++ emits
// does not, so that export points here.
namespace talvex {

extern "C" void* ConstructTalvexForMsvc(void* self)
{
    return self;
}

}  // namespace talvex
