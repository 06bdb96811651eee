#pragma once
// Connect: the typed facade over the application's command interface. Each group of
// operations lives in its own header; Connect gathers them into one automation object.
#include "telvane/access.h"
#include "telvane/access_graphics.h"
#include "telvane/binding.h"
#include "telvane/class_names.h"
#include "telvane/configure.h"
#include "telvane/connect_core.h"
#include "telvane/enums.h"
#include "telvane/graphics.h"
#include "telvane/inventory.h"
#include "telvane/orvex_xml.h"
#include "telvane/reports.h"
#include "telvane/scenario.h"

namespace telvane {

class TELVANE_API Connect final : public BindingOps,
                                  public ScenarioOps,
                                  public InventoryOps,
                                  public ReportOps,
                                  public ConfigureOps,
                                  public AccessOps,
                                  public AccessGraphicsOps,
                                  public GraphicsOps {
  public:
    Connect();
    // Releases the command object, the application object and the report writer, in that
    // order.
    ~Connect() override;

    std::string_view ClassName() const override { return "Connect"; }
    const automation::MemberTableBase* Members() const override;
};

}  // namespace telvane
