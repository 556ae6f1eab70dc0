// Makes a .NET Standard 2.1 assembly of one compiled by Mono's mcs: mcs cannot compile against
// the netstandard reference facade, so the binding is compiled against Mono's mscorlib and every
// reference to mscorlib is then moved to netstandard 2.1, after checking that netstandard
// forwards each type the assembly uses (a type it lacks fails the step rather than a consumer).
//   mono retarget.exe INPUT.dll NETSTANDARD_FACADE.dll OUTPUT.dll
using System;
using System.Collections.Generic;
using System.Linq;
using Mono.Cecil;

internal static class Retarget
{
    private static int Main(string[] args)
    {
        if (args.Length != 3)
        {
            Console.Error.WriteLine("usage: retarget.exe INPUT.dll NETSTANDARD_FACADE.dll OUTPUT.dll");
            return 2;
        }
        ModuleDefinition facade = ModuleDefinition.ReadModule(args[1]);
        AssemblyNameDefinition standard = facade.Assembly.Name;
        if (standard.Name != "netstandard" || standard.Version != new Version(2, 1, 0, 0))
        {
            Console.Error.WriteLine(args[1] + " is " + standard.FullName + ", not netstandard 2.1");
            return 1;
        }
        var forwarded = new HashSet<string>(facade.ExportedTypes.Select(t => t.FullName));
        forwarded.UnionWith(facade.Types.Select(t => t.FullName));

        ModuleDefinition module = ModuleDefinition.ReadModule(args[0]);
        AssemblyNameReference[] platform = module.AssemblyReferences
            .Where(r => r.Name == "mscorlib" || r.Name == "System" || r.Name == "System.Core").ToArray();
        var target = new AssemblyNameReference(standard.Name, standard.Version)
        {
            PublicKeyToken = standard.PublicKeyToken,
        };
        int missing = 0;
        foreach (TypeReference type in module.GetTypeReferences())
        {
            if (!(type.Scope is AssemblyNameReference scope) || !platform.Contains(scope)) continue;
            if (!forwarded.Contains(type.FullName))
            {
                Console.Error.WriteLine(type.FullName + " (from " + scope.Name + ") is not in netstandard 2.1");
                ++missing;
            }
            type.Scope = target;
        }
        // The permission request that unsafe code carries names its attribute type by an
        // assembly-qualified string: moved to netstandard as well.
        foreach (SecurityDeclaration declaration in module.Assembly.SecurityDeclarations)
        {
            foreach (SecurityAttribute attribute in declaration.SecurityAttributes)
            {
                TypeReference type = attribute.AttributeType;
                if (!forwarded.Contains(type.FullName))
                {
                    Console.Error.WriteLine(type.FullName + " (a permission request) is not in netstandard 2.1");
                    ++missing;
                }
                type.Scope = target;
            }
        }
        if (missing > 0) return 1;
        foreach (AssemblyNameReference reference in platform) module.AssemblyReferences.Remove(reference);
        module.AssemblyReferences.Add(target);
        module.Write(args[2]);
        Console.WriteLine("retargeted to " + target.FullName + ": " + args[2]);
        return 0;
    }
}
