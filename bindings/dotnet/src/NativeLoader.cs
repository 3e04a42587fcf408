using System;
using System.IO;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace Talvex
{
    /// <summary>The native library could not be loaded; the message names every place tried.</summary>
    public class LibraryNotFoundException : DllNotFoundException
    {
        public LibraryNotFoundException(string message) : base(message) {}
    }

    /// <summary>
    /// Loads the native library before the first P/Invoke. With TALVEX_LIBRARY set, that file is
    /// loaded by its path; the system's loader then hands it to every later P/Invoke, since a
    /// library already loaded is found by its name (its soname on Linux, its module name on
    /// Windows). Otherwise the P/Invokes find it themselves.
    /// </summary>
    static class NativeLoader
    {
        const string Variable = "TALVEX_LIBRARY";
        const int RtldNow = 2;
        const int RtldGlobal = 0x100;
        static readonly object Sync = new object();
        static bool loaded;

        [DllImport("libdl.so.2")]
        static extern IntPtr dlopen(string file, int mode);

        [DllImport("libdl.so.2")]
        static extern IntPtr dlerror();

        [DllImport("kernel32", CharSet = CharSet.Unicode, SetLastError = true)]
        static extern IntPtr LoadLibraryW(string file);

        static bool Windows { get { return Path.DirectorySeparatorChar == '\\'; } }

        /// <summary>Loads TALVEX_LIBRARY by its path when it is set; throws when that fails.</summary>
        static void LoadConfigured()
        {
            string configured = Environment.GetEnvironmentVariable(Variable);
            if (string.IsNullOrEmpty(configured)) {
                return;
            }
            // A path given on purpose is the only one tried: falling back would hide the mistake.
            string failure = LoadByPath(configured);
            if (failure != null) {
                throw new LibraryNotFoundException("cannot load the Talvex library: tried " + Variable + "=" + configured + ": " + failure);
            }
        }

        /// <summary>Throws LibraryNotFoundException, naming every place tried, unless the library is loaded.</summary>
        public static void Ensure()
        {
            lock (Sync) {
                if (loaded) {
                    return;
                }
                LoadConfigured();
                try {
                    Probe();
                } catch (DllNotFoundException error) {
                    string file = Windows ? "Talvex.dll beside the program or on the PATH" : "libTalvex.so.1 through the system's loader (ldconfig, LD_LIBRARY_PATH)";
                    throw new LibraryNotFoundException("cannot load the Talvex library (set " + Variable + " to its path): tried " + file + ": " + error.Message);
                }
                loaded = true;
            }
        }

        // Apart, since a P/Invoke binds when its caller is compiled: Probe is compiled only when
        // it is first called, after LoadConfigured.
        [MethodImpl(MethodImplOptions.NoInlining)]
        static void Probe()
        {
            NativeMethods.GetLibraryVersion();
        }

        static string LoadByPath(string path)
        {
            if (Windows) {
                return LoadLibraryW(path) != IntPtr.Zero ? null : "Windows error " + Marshal.GetLastWin32Error();
            }
            if (dlopen(path, RtldNow | RtldGlobal) != IntPtr.Zero) {
                return null;
            }
            return Marshal.PtrToStringAnsi(dlerror()) ?? "cannot be loaded";
        }
    }
}
