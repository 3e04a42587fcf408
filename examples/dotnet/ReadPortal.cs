// Opens a controller, reads its identity, its clock and a tag message, and closes it.
// Usage: mono ReadPortal.exe [HOST [PORT]]   (talvex-sim --tcp 127.0.0.1:4001 answers)
using System;
using Talvex;

static class ReadPortal
{
    static void Main(string[] args)
    {
        string host = args.Length > 0 ? args[0] : "127.0.0.1";
        int port = args.Length > 1 ? int.Parse(args[1]) : 4001;
        using (Controller controller = Controller.OpenNet(host, port)) {
            ControllerInfo info = controller.Info();
            Console.WriteLine("identity: {0} {1} {2}", info.Info1, info.Info2, info.Info3);
            Console.WriteLine("clock: " + BitConverter.ToString(controller.Clock()).Replace('-', ' '));
            TagMessage tag = controller.TagMessage();
            Console.WriteLine("tag: " + (tag != null ? BitConverter.ToString(tag.Head).Replace('-', ' ') : "none waiting"));
        }
    }
}
