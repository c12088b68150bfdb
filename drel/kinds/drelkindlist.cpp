// The one list of the kinds of objects: each kind's registration, in the
// order the game registers them after the core's own.
#include "drel/drelkinds.h"
#include "drel/kinds/drelblower.h"
#include "drel/kinds/drelbullet.h"
#include "drel/kinds/dreldoc.h"
#include "drel/kinds/drelhyde.h"
#include "drel/kinds/drelitem.h"
#include "drel/kinds/drelkurt.h"
#include "drel/kinds/drelmax.h"
#include "drel/kinds/drelobject.h"
#include "drel/kinds/drelprop.h"
#include "drel/kinds/drelspawner.h"
#include "drel/kinds/drelturret.h"
#include "drel/kinds/drelwalkattack.h"
#include "drel/kinds/drelwalker.h"

namespace {

void (*const kindRegisters[])(void) = {
    drelBlowerKindRegister,
    drelBulletKindRegister,
    drelItemKindsRegister,
    drelEffectKindsRegister,
    drelObjectKindRegister,
    drelKurtKindRegister,
    drelDocKindRegister,
    drelHydeKindRegister,
    drelMaxKindRegister,
    drelWalkerKindRegister,
    drelSpawnerKindRegister,
    drelTurretKindRegister,
    drelPropKindsRegister,
    drelWalkAttackKindRegister,   // after the walker class it adds to
};

}  // namespace

void drelKindsRegisterAll(void) {
  drelCoreKindsRegister();
  for (void (*reg)(void) : kindRegisters) reg();
}
