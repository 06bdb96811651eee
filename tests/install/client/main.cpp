// A client of the installed libraries: creates both deliverables' classes by name.
#include <automation/automation.h>
#include <moorix/moorix.h>
#include <telvane/connect.h>

#include <iostream>

int main() {
    telvane::Connect connect;
    automation::ObjectRef created = automation::CreateObject("Telvane.Connect");
    automation::ObjectRef controller = automation::CreateObject("MoorixLib.Moorix");
    if (!created || !controller) return 1;
    std::cout << created->ClassName() << " " << controller->ClassName() << "\n";
    return created->ClassName() == "Connect" ? 0 : 1;
}
