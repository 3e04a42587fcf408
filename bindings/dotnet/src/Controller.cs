using System;
using System.Collections.Generic;
using System.Linq;
using System.Runtime.CompilerServices;
using System.Threading;

namespace Talvex
{
    /// <summary>
    /// One open link to one controller. Calls on one controller run one at a time, calls on
    /// different controllers at the same time, and opens and closes beside them. Every method
    /// throws a TalvexException unless the library returns 0; after Close or Dispose an
    /// ObjectDisposedException, and InvalidHandleException once the library closed the link
    /// (a replacement, CloseAllSerial), its message saying why.
    /// </summary>
    public sealed partial class Controller : IDisposable
    {
        const string Replaced = "closed: replaced by a link to the same address";
        const string ClosedAllSerial = "closed: every serial link was closed";

        // Guards the two tables only, never a call into the library; opens waiting for another
        // open wait on it too.
        static readonly object Registry = new object();
        static readonly Dictionary<int, Controller> OpenControllers = new Dictionary<int, Controller>();
        static readonly Dictionary<string, Opening> Openings = new Dictionary<string, Opening>();

        readonly object sync = new object();
        int handle;
        bool disposed;
        string closedBecause = "the controller is closed";
        byte address;
        byte statusFlags;

        Controller(int handle, byte address, bool serial, string host, int port, bool endpoint)
        {
            this.handle = handle;
            this.address = address;
            IsSerial = serial;
            Host = host;
            Port = port;
            IsEndpoint = endpoint;
        }

        public bool IsSerial { get; private set; }

        /// <summary>The address text of a network link, "" for a serial one.</summary>
        public string Host { get; private set; }

        /// <summary>The TCP port of a network link, 0 for a serial one.</summary>
        public int Port { get; private set; }

        /// <summary>True when the link was opened per address and port (OpenNetEndpoint).</summary>
        public bool IsEndpoint { get; private set; }

        public bool IsClosed { get { return handle < 0; } }

        /// <summary>The library's handle of this link.</summary>
        public int Handle { get { return Live(); } }

        /// <summary>The controller address sent in frames; replies update it as the library does.</summary>
        public byte Address { get { return address; } set { lock (sync) { address = value; } } }

        /// <summary>The status flags (high nibble of the status byte) of the last reply that wrote them.</summary>
        public byte StatusFlags { get { return statusFlags; } }

        /// <summary>The status code of the last channel or EAS message reply (0 when it held a message).</summary>
        public byte StatusCode { get; private set; }

        int Live()
        {
            if (disposed) {
                throw new ObjectDisposedException(typeof(Controller).FullName, "the controller is closed");
            }
            if (handle < 0) {
                throw new InvalidHandleException(closedBecause, 0);
            }
            return handle;
        }

        /// <summary>Marks the link closed by the library, once a call running on it has ended.</summary>
        void Retire(string reason)
        {
            lock (sync) {
                handle = -1;
                closedBecause = reason;
            }
        }

        /// <summary>Retires every open controller that matches; each waits for its running call.</summary>
        static void RetireWhere(Func<Controller, bool> which, string reason)
        {
            List<Controller> chosen;
            lock (Registry) {
                chosen = OpenControllers.Values.Where(which).ToList();
                foreach (Controller controller in chosen) {
                    OpenControllers.Remove(controller.handle);
                }
            }
            foreach (Controller controller in chosen) {
                controller.Retire(reason);
            }
        }

        /// <summary>The opens running on one address text: per address and port, or per address text.</summary>
        sealed class Opening
        {
            public bool WholeAddress;
            public readonly HashSet<int> Ports = new HashSet<int>();
            public int Users;

            public bool Busy(int port)
            {
                return WholeAddress || (port < 0 ? Ports.Count > 0 : Ports.Contains(port));
            }
        }

        /// <summary>Keeps apart the opens that may replace each other's links, so that the binding
        /// knows which replaced which: an open per address and port waits for another on the same
        /// port, an open per address text (port -1) for every open on that text. Opens to other
        /// ports or other texts run beside them.</summary>
        static T Apart<T>(string host, int port, Func<T> open)
        {
            Opening opening;
            lock (Registry) {
                if (!Openings.TryGetValue(host, out opening)) {
                    opening = new Opening();
                    Openings.Add(host, opening);
                }
                opening.Users++;
                while (opening.Busy(port)) {
                    Monitor.Wait(Registry);
                }
                if (port < 0) {
                    opening.WholeAddress = true;
                } else {
                    opening.Ports.Add(port);
                }
            }
            try {
                return open();
            } finally {
                lock (Registry) {
                    if (port < 0) {
                        opening.WholeAddress = false;
                    } else {
                        opening.Ports.Remove(port);
                    }
                    if (--opening.Users == 0) {
                        Openings.Remove(host);
                    }
                    Monitor.PulseAll(Registry);
                }
            }
        }

        delegate int Opener(ref byte address, out int handle);

        static Controller Open(Opener opener, Func<int, byte, Controller> make, Func<Controller, bool> replaces)
        {
            NativeLoader.Ensure();
            // The library closes the links that the open replaces whatever its outcome; their
            // controllers learn it first, once the call running on each has ended.
            RetireWhere(replaces, Replaced);
            byte address = 0;
            int handle;
            TalvexException.Check(opener(ref address, out handle));
            Controller controller = make(handle, address);
            Controller stale;
            lock (Registry) {
                OpenControllers.TryGetValue(handle, out stale);
                OpenControllers[handle] = controller;
            }
            // Still recorded under the new handle: the library replaced that link behind it.
            if (stale != null) {
                stale.Retire(Replaced);
            }
            return controller;
        }

        /// <summary>OpenNet(host, port, true): one link per address and port.</summary>
        public static Controller OpenNet(string host, int port)
        {
            return OpenNet(host, port, true);
        }

        /// <summary>Connects to the controller at the dotted IPv4 address host, TCP port port, and
        /// probes it with 'G'. With endpoint true (OpenNetEndpoint) an earlier controller with the same
        /// host text and port is closed first, whatever the outcome, and links to other ports of the
        /// same address (the serial lines of one device server) stay open; with endpoint false
        /// (OpenNetPort) an earlier controller with the same host text is closed whatever its port.</summary>
        public static Controller OpenNet(string host, int port, bool endpoint)
        {
            Text.Checked("host", host, true);
            if (port < 0 || port > 0xFFFF) {
                throw new InvalidArgumentException("port must be 0 to 65535, not " + port, 0);
            }
            // A serial link holds no address text, even when the host text is empty.
            Func<Controller, bool> same = c => !c.IsSerial && c.Host == host && (!endpoint || c.Port == port);
            return Apart(host, endpoint ? port : -1, () => Open(
                (ref byte a, out int h) => endpoint ? NativeMethods.OpenNetEndpoint(port, host, ref a, out h)
                                                    : NativeMethods.OpenNetPort(port, host, ref a, out h),
                (h, a) => new Controller(h, a, false, host, port, endpoint), same));
        }

        static Controller Serial(int handle, byte address)
        {
            return new Controller(handle, address, true, "", 0, false);
        }

        /// <summary>Opens COM port comPort (OpenComPort; COM n is /dev/ttyS(n-1) on Linux) and probes it with 'G'.</summary>
        public static Controller OpenSerial(int comPort)
        {
            if (comPort < 1 || comPort > 255) {
                throw new InvalidArgumentException("comPort must be 1 to 255, not " + comPort, 0);
            }
            return Open((ref byte a, out int h) => NativeMethods.OpenComPort(comPort, ref a, out h), Serial, c => false);
        }

        /// <summary>Opens the serial device named device (OpenComPortByName) and probes it with 'G'.</summary>
        public static Controller OpenSerial(string device)
        {
            Text.Checked("device", device, false);
            return Open((ref byte a, out int h) => NativeMethods.OpenComPortByName(device, ref a, out h), Serial, c => false);
        }

        /// <summary>Opens the first of COM 1 to 10 whose controller answers 'G' (AutoOpenComPort).</summary>
        public static Controller AutoOpen()
        {
            return Open((ref byte a, out int h) => {
                int port;
                return NativeMethods.AutoOpenComPort(out port, ref a, 0, out h);
            }, Serial, c => false);
        }

        /// <summary>Closes every serial controller (CloseComPort); network controllers stay open.</summary>
        public static void CloseAllSerial()
        {
            NativeLoader.Ensure();
            RetireWhere(c => c.IsSerial, ClosedAllSerial);
            TalvexException.Check(CloseEverySerial());
        }

        // Apart from NativeLoader.Ensure: a P/Invoke binds when its caller is compiled.
        [MethodImpl(MethodImplOptions.NoInlining)]
        static int CloseEverySerial()
        {
            return NativeMethods.CloseComPort();
        }

        /// <summary>Closes the link (CloseSpecComPort or CloseNetPort); a second close does nothing.
        /// Any later call throws ObjectDisposedException.</summary>
        public void Close()
        {
            lock (sync) {
                disposed = true;
                if (handle < 0) {
                    return;
                }
                int closing = handle;
                handle = -1;
                lock (Registry) {
                    Controller recorded;
                    if (OpenControllers.TryGetValue(closing, out recorded) && recorded == this) {
                        OpenControllers.Remove(closing);
                    }
                }
                TalvexException.Check(IsSerial ? NativeMethods.CloseSpecComPort(closing) : NativeMethods.CloseNetPort(closing));
            }
        }

        public void Dispose()
        {
            Close();
        }

        public override string ToString()
        {
            string link = IsSerial ? "serial" : "net " + Host + ":" + Port;
            return "Controller { " + link + ", " + (IsClosed ? "closed" : "handle " + handle) + ", Address = " + address + " }";
        }

        static byte[] Block(string name, byte[] data, int size)
        {
            if (data == null) {
                throw new ArgumentNullException(name);
            }
            if (data.Length != size) {
                throw new InvalidArgumentException(name + " takes " + size + " bytes, got " + data.Length, 0);
            }
            return data;
        }

        static byte[] Take(byte[] buffer, int count)
        {
            var taken = new byte[count];
            Array.Copy(buffer, taken, count);
            return taken;
        }
    }
}
