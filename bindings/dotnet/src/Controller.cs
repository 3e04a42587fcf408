using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading;

namespace Talvex
{
    /// <summary>
    /// One open link to one controller. Calls on one controller run one at a time, calls on
    /// different controllers at the same time; open and close calls wait until no other call
    /// runs. Every method throws a TalvexException unless the library returns 0, and
    /// InvalidHandleException once the controller is closed.
    /// </summary>
    public sealed partial class Controller : IDisposable
    {
        static readonly object Gate = new object();
        static readonly SortedDictionary<int, Controller> OpenControllers = new SortedDictionary<int, Controller>();

        readonly object sync = new object();
        int handle;
        byte address;
        byte statusFlags;

        Controller(int handle, byte address, bool serial, string host)
        {
            this.handle = handle;
            this.address = address;
            IsSerial = serial;
            Host = host;
        }

        public bool IsSerial { get; private set; }

        /// <summary>The address text of a network link, "" for a serial one.</summary>
        public string Host { get; private set; }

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
            if (handle < 0) {
                throw new InvalidHandleException("the controller is closed", 0);
            }
            return handle;
        }

        /// <summary>Runs action while no other call of the library runs.</summary>
        internal static T Alone<T>(Func<SortedDictionary<int, Controller>, T> action)
        {
            lock (Gate) {
                var held = new List<Controller>();
                try {
                    foreach (Controller controller in OpenControllers.Values) {
                        Monitor.Enter(controller.sync);
                        held.Add(controller);
                    }
                    return action(OpenControllers);
                } finally {
                    for (int i = held.Count - 1; i >= 0; i--) {
                        Monitor.Exit(held[i].sync);
                    }
                }
            }
        }

        delegate int Opener(ref byte address, out int handle);

        static Controller Open(Opener opener, bool serial, string host)
        {
            return Alone(open => {
                if (host.Length > 0) {
                    // The library replaces an earlier link to the same address text, open or not.
                    foreach (Controller earlier in open.Values.Where(c => c.Host == host).ToList()) {
                        open.Remove(earlier.handle);
                        earlier.handle = -1;
                    }
                }
                byte address = 0;
                int handle;
                TalvexException.Check(opener(ref address, out handle));
                var controller = new Controller(handle, address, serial, host);
                open.Add(handle, controller);
                return controller;
            });
        }

        /// <summary>Connects to the controller at the dotted IPv4 address host, TCP port port
        /// (OpenNetPort), and probes it with 'G'. An earlier controller with the same host text is
        /// closed first, whatever the outcome.</summary>
        public static Controller OpenNet(string host, int port)
        {
            if (host == null) {
                throw new ArgumentNullException("host");
            }
            if (port < 0 || port > 0xFFFF) {
                throw new InvalidArgumentException("port must be 0 to 65535, not " + port, 0);
            }
            return Open((ref byte a, out int h) => NativeMethods.OpenNetPort(port, host, ref a, out h), false, host);
        }

        /// <summary>Opens COM port comPort (OpenComPort; COM n is /dev/ttyS(n-1) on Linux) and probes it with 'G'.</summary>
        public static Controller OpenSerial(int comPort)
        {
            if (comPort < 1 || comPort > 255) {
                throw new InvalidArgumentException("comPort must be 1 to 255, not " + comPort, 0);
            }
            return Open((ref byte a, out int h) => NativeMethods.OpenComPort(comPort, ref a, out h), true, "");
        }

        /// <summary>Opens the serial device named device (OpenComPortByName) and probes it with 'G'.</summary>
        public static Controller OpenSerial(string device)
        {
            if (device == null) {
                throw new ArgumentNullException("device");
            }
            return Open((ref byte a, out int h) => NativeMethods.OpenComPortByName(device, ref a, out h), true, "");
        }

        /// <summary>Opens the first of COM 1 to 10 whose controller answers 'G' (AutoOpenComPort).</summary>
        public static Controller AutoOpen()
        {
            return Open((ref byte a, out int h) => {
                int port;
                return NativeMethods.AutoOpenComPort(out port, ref a, 0, out h);
            }, true, "");
        }

        /// <summary>Closes every serial controller (CloseComPort); network controllers stay open.</summary>
        public static void CloseAllSerial()
        {
            Alone(open => {
                foreach (Controller controller in open.Values.Where(c => c.IsSerial).ToList()) {
                    open.Remove(controller.handle);
                    controller.handle = -1;
                }
                TalvexException.Check(NativeMethods.CloseComPort());
                return 0;
            });
        }

        /// <summary>Closes the link (CloseSpecComPort or CloseNetPort); a second close does nothing.</summary>
        public void Close()
        {
            Alone(open => {
                if (handle < 0) {
                    return 0;
                }
                int closing = handle;
                handle = -1;
                open.Remove(closing);
                TalvexException.Check(IsSerial ? NativeMethods.CloseSpecComPort(closing) : NativeMethods.CloseNetPort(closing));
                return 0;
            });
        }

        public void Dispose()
        {
            Close();
        }

        static byte[] Block(string name, byte[] data, int size)
        {
            if (data == null) {
                throw new ArgumentNullException(name);
            }
            if (data.Length != size) {
                throw new InvalidArgumentException(name + " must be " + size + " bytes, not " + data.Length, 0);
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
