/*
 * Attaches to an application at a local socket and returns a proxy of its served object; the other
 * functions recognise such proxies by their dynamic type.
 */
#include "automation/error.h"
#include "client/remote_object.h"
#include "remoting/client.h"
#include "remoting/errors.h"
#include "wire/limits.h"

namespace remoting {

automation::ObjectRef ConnectLocal(const std::string& socket_path, const ClientOptions& options) {
    auto connection = std::make_shared<client::Connection>(options);
    connection->OpenLocal(socket_path);
    // The connection is handed over to the proxy and lives until the last proxy sharing it goes.
    return std::make_shared<client::RemoteObject>(std::move(connection), wire::kServedHandle);
}

bool IsRemote(const automation::ObjectRef& object) {
    return dynamic_cast<const client::RemoteObject*>(object.get()) != nullptr;
}

void RequestQuit(const automation::ObjectRef& proxy) {
    // A null proxy casts to null and is refused like any object that is not a proxy.
    auto* remote = dynamic_cast<client::RemoteObject*>(proxy.get());
    if (!remote) {
        throw automation::Error(automation::ErrorCode::InvalidProcedureCall,
                                "Quit goes to a running application's proxy");
    }
    remote->Quit();
}

}  // namespace remoting
